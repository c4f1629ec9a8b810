-- Step 1: create a session, add a track, insert the plug-in, print defaults,
-- automate one parameter, change others, save, close.
-- args: LIB SESSION_DIR SESSION_NAME URI AUTOMATE_LABEL CHANNELS [LABEL=VALUE ...]
local L = dofile(arg[1])
local dir, name, uri, auto_label, chans = arg[2], arg[3], arg[4], arg[5], tonumber(arg[6])

L.use_dummy_backend()
if not create_session(dir, name, 48000) then L.die("create_session failed") end

local tl = Session:new_audio_track(chans, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tl:size() ~= 1 then L.die("new_audio_track failed") end
local track = tl:front()

local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
if proc:isnil() then L.die("LV2 plug-in not found: " .. uri) end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then L.die("add_processor_by_index failed") end

local pi = L.find_insert()
print("plugin " .. pi:plugin(0):name() .. " track_channels=" .. chans .. " instances=" .. pi:get_count())
local ctrls = L.input_controls(pi)
L.print_values("before", ctrls)

-- automation on the chosen parameter: lower / upper / lower at 0 s, 1 s, 2 s
local ac = L.find_label(ctrls, auto_label)
local al = ac.ac:alist()
local sr = Session:nominal_sample_rate()
al:add(Temporal.timepos_t(0), ac.desc.lower, false, true)
al:add(Temporal.timepos_t(sr), ac.desc.upper, false, true)
al:add(Temporal.timepos_t(2 * sr), ac.desc.lower, false, true)
ac.ac:set_automation_state(ARDOUR.AutoState.Play)
L.print_automation("automation-saved", ac)

-- parameter changes: explicit LABEL=VALUE args, else up to two others picked automatically
local changes = {}
for i = 7, #arg do
	local l, v = string.match(arg[i], "^(.*)=([^=]*)$")
	if not l or not tonumber(v) then L.die("bad LABEL=VALUE: " .. arg[i]) end
	changes[#changes + 1] = { c = L.find_label(ctrls, l), v = tonumber(v) }
end
if #changes == 0 then
	for _, c in ipairs(ctrls) do
		if #changes < 2 and c.label ~= auto_label then
			local d, v = c.desc, nil
			if d.toggled then
				v = (c.ac:get_value() > 0.5) and d.lower or d.upper
			else
				v = d.lower + (d.upper - d.lower) * 0.75
				if d.integer_step or d.enumeration then v = math.floor(v + 0.5) end
			end
			changes[#changes + 1] = { c = c, v = v }
		end
	end
end
for _, ch in ipairs(changes) do
	if ch.c.label == auto_label then L.die("cannot both automate and set " .. auto_label) end
	ch.c.ac:set_value(ch.v, PBD.GroupControlDisposition.NoGroup)
	print("set " .. ch.c.label .. "=" .. L.fmt(ch.v))
end
L.print_values("saved", ctrls)

if Session:save_state("", false, false, false, false, false) ~= 0 then L.die("save_state failed") end
close_session()
print("create-done")
