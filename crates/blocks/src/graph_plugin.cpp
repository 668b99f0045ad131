/*
 * Compiles a built-in graph description against the ids of its parameter table. A parse or check
 * failure stops the program through fatal instead of being returned.
 */
#include "loom/blocks/graph_plugin.hpp"

#include "loom/core/fatal.hpp"

#include <utility>
#include <vector>

namespace loom {

Graph compile_built_in(std::string_view description, std::span<const ParamInfo> table) {
    std::vector<std::string_view> ids;
    ids.reserve(table.size());
    for (const ParamInfo& info : table) ids.push_back(info.id);
    auto graph = Graph::from_str(description, ids);
    if (!graph) fatal("the graph was checked against the parameters when it was set: " + graph.error());
    return std::move(*graph);
}

} // namespace loom
