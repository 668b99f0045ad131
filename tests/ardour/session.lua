-- ardour7-lua session.lua DIR NAME TRACK PLUGIN FRAMES [DRIVE MODE TONE | off]
-- Opens the session DIR/NAME.ardour. With values, sets the plug-in PLUGIN on the track TRACK to
-- them (Mode as its choice number) and saves the session; with "off", switches the plug-in off
-- with Ardour's own switch and saves nothing. Then prints the plug-in's values (Drive, Mode, Tone
-- and its bypass parameter, LV2's Enabled or VST 3's Bypass) and bounces the first FRAMES samples
-- of the track, through its plug-ins up to and with PLUGIN, into new files of the session, whose
-- paths it prints, one line per channel: "bounce PATH".

local dir, name, track_name, plugin_name = arg[1], arg[2], arg[3], arg[4]
local frames = tonumber(arg[5])
local kiln = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "kiln.lua")
kiln.start_engine()
assert(load_session(dir, name), "cannot open the session " .. dir)

local proc, controls = kiln.find_insert(track_name, plugin_name)
local bypass = kiln.bypass_name(controls)
if arg[6] == "off" then
    -- A plug-in with a bypass parameter of its own keeps running with it switched on.
    proc:to_insert():enable(false)
    assert(ARDOUR.LuaAPI.wait_for_process_callback(4, 5000), "the engine does not run")
elseif arg[6] then
    local values = { Drive = tonumber(arg[6]), Mode = tonumber(arg[7]), Tone = tonumber(arg[8]) }
    for _, param in ipairs({ "Drive", "Mode", "Tone" }) do
        assert(controls[param], "the plug-in has no parameter " .. param)
        assert(ARDOUR.LuaAPI.set_processor_param(proc, controls[param], values[param]), "cannot set " .. param)
    end
    -- Kiln takes a change in at its next 32-sample period and glides to it over the period: a
    -- few engine cycles (on the silence of the stopped transport) let it arrive before the
    -- session saves the plug-in's state and the bounce starts.
    assert(ARDOUR.LuaAPI.wait_for_process_callback(4, 5000), "the engine does not run")
    Session:save_state("", false, false, false, false, false)
    print("saved")
end
kiln.print_values(proc, controls, { "Drive", "Mode", "Tone", bypass })

-- The track's trim before the plug-in is at unity; its fader and panner after it are left out.
local track = Session:route_by_name(track_name):to_track()
local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), proc, true, "bounce")
assert(not region:isnil(), "the bounce made no region")
for c = 0, region:to_audioregion():n_channels() - 1 do
    print("bounce " .. region:source(c):to_filesource():path())
end
kiln.done()
