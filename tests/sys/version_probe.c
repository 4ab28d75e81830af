/* Returns 42 on every call, with no input or state. */
int sys_version_probe_value(void) { return 42; }
