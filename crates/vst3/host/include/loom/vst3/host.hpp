#pragma once
// The host side of VST 3, for loom's own hosts (the loom tool, the tests, the fuzz targets):
// a memory stream, parameter change lists, a recording component handler, and a module loaded
// from a .vst3 bundle. Talks to plug-ins only through the declared interfaces
// (loom/vst3/abi.hpp); knows nothing of the wrapper.
//
// The host objects live on the host's stack or in its objects: their reference counts are
// kept but never free them.

#include "loom/vst3/abi.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace loom::vst3::host {

// `object`'s interface `I`, with one more reference to it, or null when `object` is null or
// does not have it.
template <class I>
I* query(FUnknown* object) noexcept {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(I::iid.data(), &found) != kResultOk) return nullptr;
    return static_cast<I*>(found);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The reference counting and interface look-up that every host object shares.
template <class I>
class Object : public I {
public:
    tresult queryInterface(const TUID wanted, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (same_uid(wanted, FUnknown::iid) || same_uid(wanted, I::iid)) {
            *obj = static_cast<I*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return references > 0 ? --references : 0; }
    uint32 references = 1;
};

// A stream over bytes in memory.
class MemoryStream final : public Object<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// One parameter's points in a block.
class ParamQueue final : public Object<IParamValueQueue> {
public:
    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return static_cast<int32>(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID id = 0;
    std::vector<Point> points;
};

// The parameter changes of one block, input or output side.
class ParamChanges final : public Object<IParameterChanges> {
public:
    // Room for `queues` parameters of `points` points each, reserved so that a plug-in adding
    // to the list on the audio thread allocates nothing.
    explicit ParamChanges(std::size_t queues = 64, std::size_t points = 16);

    int32 getParameterCount() override { return static_cast<int32>(used); }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    // Adds a point to the parameter's queue, making the queue when it has none.
    void add(ParamID id, int32 offset, ParamValue value);
    // Empties every queue.
    void clear() noexcept;
    // The last value given for `id`, if any.
    const ParamQueue* find(ParamID id) const noexcept;

private:
    std::vector<ParamQueue> queues;
    std::size_t used = 0;
};

// A component handler that records what the plug-in asks for.
class Handler final : public Object<IComponentHandler> {
public:
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32 flags) override;

    std::vector<int32> restarts;
    std::vector<std::pair<ParamID, ParamValue>> edits;
};

#pragma GCC diagnostic pop

// A .vst3 module: the bundle's shared object for this machine, entered and with its factory.
class Module {
public:
    // [main-thread] Loads the bundle (a directory Name.vst3) or a shared object path given
    // directly; on failure `error` says why and `factory` is null.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The shared object of bundle `path` for this machine: Contents/<machine>-linux/<Name>.so.
    static std::string binary_path(const std::string& path);

    IPluginFactory* factory = nullptr; // one reference, released with the module
    std::string error;

private:
    void* handle = nullptr;
    bool entered = false;
};

// UTF-16 to UTF-8, stopping at a zero or the end of `units`.
std::string utf8(const char16* units, std::size_t size);

} // namespace loom::vst3::host
