# The system tests' harness: a private desktop (X server, window manager, panel with a tray, session
# bus with the accessibility bus), network namespaces with known addresses, and the installed program.
