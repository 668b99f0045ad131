-- What the session scripts share, loaded with dofile by each of them: starting the engine on
-- the dummy backend (no sound card, no server) and finding Kiln's insert and its parameters.

io.stdout:setvbuf("no")

local kiln = {}

-- Ardour's engine with its dummy backend: it runs a process thread of its own but opens no
-- device, so a session plays, bounces and exports without sound hardware.
function kiln.start_engine()
    assert(not AudioEngine:set_backend("None (Dummy)", "", ""):isnil(), "no dummy audio backend")
    assert(AudioEngine:start(false) == 0, "the dummy audio backend did not start")
end

-- The insert on the track of this name that holds a plug-in of this name, and the map from
-- each of its input parameters' names to the control number the Lua calls take.
function kiln.find_insert(track_name, plugin_name)
    local route = Session:route_by_name(track_name)
    assert(not route:isnil(), "no track " .. track_name)
    local i = 0
    while true do
        local proc = route:nth_plugin(i)
        if proc:isnil() then break end
        local insert = proc:to_insert()
        if insert:plugin(0):name() == plugin_name then return proc, kiln.controls(insert:plugin(0)) end
        i = i + 1
    end
    error("no plug-in " .. plugin_name .. " on track " .. track_name)
end

-- A control number counts the plug-in's control parameters, inputs and outputs, in order.
function kiln.controls(plugin)
    local controls = {}
    local n = 0
    while true do
        local found = { plugin:nth_parameter(n, true) }
        if not found[2][2] then break end
        if plugin:parameter_is_input(found[1]) then controls[plugin:parameter_label(found[1])] = n end
        n = n + 1
    end
    return controls
end

-- The name of the plug-in's bypass parameter: LV2's Enabled port or VST 3's Bypass.
function kiln.bypass_name(controls)
    return controls.Enabled and "Enabled" or "Bypass"
end

-- Prints each named parameter's value as "value NAME VALUE", in the order given.
function kiln.print_values(proc, controls, names)
    for _, name in ipairs(names) do
        assert(controls[name], "the plug-in has no parameter " .. name)
        print(string.format("value %s %.9g", name, ARDOUR.LuaAPI.get_processor_param(proc, controls[name], true)))
    end
end

-- The last line of every script's output: the test counts a run whose output ends so as done,
-- whatever Ardour's exit status says about its own shutdown after the script.
function kiln.done()
    print("done")
end

return kiln
