-- ardour7-lua new_session.lua DIR NAME TRACK FORMAT PLUGIN
-- Makes a 48 kHz session DIR/NAME.ardour with one stereo audio track, TRACK, and on it the
-- plug-in named PLUGIN in FORMAT ("LV2" or "VST3") at its defaults, saves it and prints its
-- parameter values (Drive, Mode, Tone and its bypass parameter, LV2's Enabled or VST 3's Bypass).

local dir, name, track_name, format, plugin_name = arg[1], arg[2], arg[3], arg[4], arg[5]
local kiln = dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "kiln.lua")
kiln.start_engine()
assert(create_session(dir, name, 48000), "cannot create the session " .. dir)

local tracks = Session:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "cannot add the track")
-- Ardour connects a new track's outputs to the master bus from a thread of its own, some time
-- later; a session saved before then has the track playing into nothing. Connect them here.
local track_out, master_in = tracks:front():output(), Session:master_out():input()
for c = 0, 1 do
    local from, to = track_out:audio(c), master_in:audio(c)
    if not from:connected_to(to:name()) then assert(from:connect(to:name()) == 0, "cannot connect " .. from:name()) end
    assert(from:connected_to(to:name()), from:name() .. " is not connected to " .. to:name())
end

local type = ARDOUR.PluginType[format]
local unique_id
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.name == plugin_name and info.type == type then unique_id = info.unique_id end
end
assert(unique_id, "Ardour did not find the " .. format .. " plug-in " .. plugin_name)
local proc = ARDOUR.LuaAPI.new_plugin(Session, unique_id, type, "")
assert(not proc:isnil(), "cannot instantiate the " .. format .. " plug-in " .. plugin_name)
assert(tracks:front():add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in to the track")

local proc, controls = kiln.find_insert(track_name, plugin_name)
kiln.print_values(proc, controls, { "Drive", "Mode", "Tone", kiln.bypass_name(controls) })
Session:save_state("", false, false, false, false, false)
print("saved")
kiln.done()
