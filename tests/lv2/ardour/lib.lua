-- Helpers shared by the two steps of ardour-session.sh (loaded with dofile).
-- Output lines are machine readable: "<tag> <label>=<value>" etc.

local M = {}

function M.fmt(v) return string.format("%.6g", v) end

function M.die(msg)
	io.stderr:write("FAIL " .. msg .. "\n")
	error(msg, 0) -- makes ardour7-lua exit with status 1
end

-- AutoState number -> name
function M.state_name(s)
	for _, n in ipairs({ "Off", "Write", "Touch", "Play", "Latch" }) do
		if ARDOUR.AutoState[n] == s then return n end
	end
	return tostring(s)
end

function M.use_dummy_backend()
	local be = AudioEngine:set_backend("None (Dummy)", "", "")
	if not be or AudioEngine:current_backend_name() ~= "Dummy" then
		M.die("cannot select the None (Dummy) backend")
	end
end

-- The first plug-in insert on the session's only track.
function M.find_insert()
	local tracks = Session:get_tracks()
	if tracks:size() ~= 1 then M.die("expected 1 track, found " .. tracks:size()) end
	local r
	for t in tracks:iter() do r = t end
	local proc = r:nth_plugin(0)
	if proc:isnil() then M.die("no plug-in on the track") end
	local pi = proc:to_insert()
	if pi:isnil() then M.die("processor is not a PluginInsert") end
	return pi
end

-- All input control parameters: list of { port=, label=, ac=, desc= } in port order.
-- Dies on duplicate labels (results are keyed by label).
function M.input_controls(pi)
	local p = pi:plugin(0)
	local out, seen = {}, {}
	for i = 0, p:parameter_count() - 1 do
		if p:parameter_is_control(i) and p:parameter_is_input(i) then
			local label = p:parameter_label(i)
			local ac = pi:to_automatable():automation_control(
				Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
			if ac:isnil() then M.die("no automation control for port " .. i .. " (" .. label .. ")") end
			if seen[label] then M.die("duplicate parameter label: " .. label) end
			seen[label] = true
			local _, t = p:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
			out[#out + 1] = { port = i, label = label, ac = ac, desc = t[2] }
		end
	end
	if #out == 0 then M.die("plug-in has no input control parameters") end
	return out
end

function M.find_label(ctrls, label)
	for _, c in ipairs(ctrls) do
		if c.label == label then return c end
	end
	M.die("no input control parameter labelled '" .. label .. "'")
end

function M.print_values(tag, ctrls)
	for _, c in ipairs(ctrls) do
		print(tag .. " " .. c.label .. "=" .. M.fmt(c.ac:get_value()))
	end
end

function M.print_automation(tag, c)
	local al = c.ac:alist()
	local n = 0
	for ev in al:events():iter() do n = n + 1 end
	print(tag .. " " .. c.label .. " " .. n .. " " .. M.state_name(c.ac:automation_state()))
	for ev in al:events():iter() do
		print(tag .. "-event " .. c.label .. " " .. ev.when:samples() .. " " .. M.fmt(ev.value))
	end
end

return M
