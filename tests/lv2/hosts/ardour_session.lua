-- The session that check_ardour.py drives through Ardour's headless Lua
-- interpreter (ardour7-lua), on the dummy audio backend. The lines meant for
-- the checker start with "@" and a tab; the rest is Ardour's own output.
--
--   ardour7-lua ardour_session.lua create DIR NAME URI FRAMES CYCLES CHANNELS [PORT=VALUE]...
--     Makes a session with two tracks of CHANNELS channels (1: mono, 2:
--     stereo; the files of a bounce are reported one per channel, in order).
--     "source" bounces FRAMES samples
--     of Ardour's own noise generator (ACE Noise) to a region, the test
--     signal; "fx" plays that region, with its fades off, through the
--     plug-in URI, which runs CYCLES process cycles on its defaults. Reports
--     what Ardour lists of the plug-in (its entry, its presets, each
--     control's descriptor), loads each preset and reports the values it
--     gave, sets the controls back to their defaults and then PORT=VALUE (a
--     port index), waits CYCLES process cycles so the changes reach the
--     running plug-in, reports every control's value, bounces "fx" through
--     the plug-in, and saves.
--   ardour7-lua ardour_session.lua reload DIR NAME URI FRAMES CYCLES CHANNELS
--     Loads the saved session in a new process, reports the plug-in's control
--     values on "fx", and bounces it through the plug-in again.

local mode, dir, name, uri = arg[1], arg[2], arg[3], arg[4]
local frames, cycles, channels = tonumber(arg[5]), tonumber(arg[6]), tonumber(arg[7])
local rate = 48000

local function emit(...)
    local parts = { "@" }
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if math.type(v) == "float" then v = string.format("%.9g", v) end
        parts[#parts + 1] = tostring(v)
    end
    print(table.concat(parts, "\t"))
end

local function fail(message)
    emit("error", message)
    if Session then close_session() end
    quit()
end

-- The plug-in's controls: parameter number n (what Ardour's Lua calls
-- `which`) and its port index.
local function controls(plugin)
    local list = {}
    for n = 0, plugin:parameter_count() - 1 do
        local port, refs = plugin:nth_parameter(n, true)
        if not refs[2] then break end
        list[#list + 1] = { n = n, port = port }
    end
    return list
end

local function report_values(kind, insert, list, extra)
    for _, c in ipairs(list) do
        local value = ARDOUR.LuaAPI.get_plugin_insert_param(insert, c.n, true)
        if extra then emit(kind, extra, c.port, value) else emit(kind, c.port, value) end
    end
end

-- The settings reach the plug-in in Ardour's process cycles; a bounce
-- started before then would begin on the old ones.
local function settle()
    if not ARDOUR.LuaAPI.wait_for_process_callback(cycles, 20000) then
        fail("the engine ran no process cycles")
    end
end

local function bounce(track, endpoint, file)
    local region = track:to_track():bounce_range(0, frames, ARDOUR.InterThreadInfo(), endpoint, true, file)
    if region:isnil() then fail("bounce to " .. file .. " failed") end
    return region
end

-- Each channel's file of a bounced region.
local function emit_files(kind, region)
    for c = 0, channels - 1 do emit(kind, region:source(c):to_filesource():path()) end
end

if not AudioEngine:set_backend("None (Dummy)", "", "") then
    emit("nostart", "no dummy audio backend")
    quit()
end
if mode == "create" then
    create_session(dir, name, rate)
else
    load_session(dir, name)
end
if not Session then
    emit("nostart", "could not " .. mode .. " a session")
    quit()
end
emit("ready", mode)

if mode == "create" then
    for info in ARDOUR.LuaAPI.list_plugins():iter() do
        if info.type == ARDOUR.PluginType.LV2 then emit("listed", info.unique_id) end
        if info.type == ARDOUR.PluginType.LV2 and info.unique_id == uri then
            emit("plugin", info.name, info.category, info.creator, info.n_inputs:n_audio(),
                 info.n_outputs:n_audio())
            for preset in info:get_presets(false):iter() do emit("preset", preset.uri, preset.label) end
        end
    end

    local source = Session:new_audio_track(channels, channels, nil, 1, "source", -1, ARDOUR.TrackMode.Normal,
                                           false):front()
    local noise = ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise")
    if noise:isnil() then fail("no ACE Noise") end
    source:add_processor_by_index(noise, 0, nil, true)
    ARDOUR.LuaAPI.set_processor_param(noise, 0, -6) -- level, dBFS: peaks of 0.5, 5 V
    ARDOUR.LuaAPI.set_processor_param(noise, 1, 0) -- uniform white noise
    settle()
    local input = bounce(source, noise, "input")
    emit_files("input", input)

    local fx = Session:new_audio_track(channels, channels, nil, 1, "fx", -1, ARDOUR.TrackMode.Normal,
                                       false):front()
    input:to_audioregion():set_fade_in_active(false)
    input:to_audioregion():set_fade_out_active(false)
    fx:to_track():playlist():add_region(input, Temporal.timepos_t(0), 1, false, 0, 0, false)
    local processor = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
    if processor:isnil() then fail("Ardour could not make the plug-in " .. uri) end
    if not fx:add_processor_by_index(processor, 0, nil, true) then fail("could not insert the plug-in") end
    -- The plug-in runs on its defaults first, so the settings below reach it
    -- as changes while it runs, as a user's would.
    settle()
    local insert = processor:to_insert()
    local plugin = insert:plugin(0)
    local list = controls(plugin)
    -- The port Ardour's own bypass switch drives (lv2:enabled), where it knows one.
    local known, bypass = pcall(function() return plugin:designated_bypass_port() end)
    emit("bypass", known and tostring(bypass) or "unknown")
    for _, c in ipairs(list) do
        local _, refs = plugin:get_parameter_descriptor(c.port, ARDOUR.ParameterDescriptor())
        local d = refs[2]
        emit("control", c.port, plugin:parameter_is_input(c.port), d.label, d.lower, d.upper, d.normal,
             d.logarithmic, d.integer_step, d.enumeration, d.toggled, d.sr_dependent, d.print_fmt)
        for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(d)) do
            emit("point", c.port, label, value)
        end
    end

    for preset in plugin:get_info():get_presets(false):iter() do
        if not plugin:load_preset(preset) then fail("could not load the preset " .. preset.uri) end
        report_values("presetvalue", insert, list, preset.uri)
    end
    insert:reset_parameters_to_default()

    local by_port = {}
    for _, c in ipairs(list) do by_port[c.port] = c.n end
    for i = 8, #arg do
        local port, value = arg[i]:match("^(%d+)=(.+)$")
        local n = by_port[tonumber(port)]
        if n == nil then fail("no control at port " .. tostring(port)) end
        emit("set", port, value, ARDOUR.LuaAPI.set_plugin_insert_param(insert, n, tonumber(value)))
    end
    settle()
    report_values("value", insert, list)
    emit_files("output", bounce(fx, processor, "output"))
    emit("saved", Session:save_state("", false, false, false, false, false))
else
    local fx = Session:route_by_name("fx")
    if fx:isnil() then fail("no track fx in the saved session") end
    local processor = fx:nth_plugin(0)
    if processor:isnil() then fail("no plug-in on fx in the saved session") end
    local insert = processor:to_insert()
    local plugin = insert:plugin(0)
    emit("reloaded", plugin:unique_id())
    settle()
    report_values("value", insert, controls(plugin))
    emit_files("output", bounce(fx, processor, "reloaded"))
end
close_session()
emit("done")
