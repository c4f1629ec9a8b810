-- Step 2 (fresh process): load the saved session and print values + automation.
-- args: LIB SESSION_DIR SESSION_NAME AUTOMATE_LABEL
local L = dofile(arg[1])
local dir, name, auto_label = arg[2], arg[3], arg[4]

L.use_dummy_backend()
if not load_session(dir, name) then L.die("load_session failed") end
local pi = L.find_insert()
print("plugin " .. pi:plugin(0):name() .. " instances=" .. pi:get_count())
local ctrls = L.input_controls(pi)
L.print_values("after", ctrls)
L.print_automation("automation-loaded", L.find_label(ctrls, auto_label))
close_session()
print("load-done")
