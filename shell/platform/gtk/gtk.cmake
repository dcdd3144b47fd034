# GTK host: filled in with the window shell.
