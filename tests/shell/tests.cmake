# GoogleTest suites of the shell.
