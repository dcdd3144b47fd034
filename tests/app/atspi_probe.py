#!/usr/bin/python3
"""What a screen reader sees of the program, read through the desktop's
accessibility bus (AT-SPI) of the session named by DBUS_SESSION_BUS_ADDRESS.

  atspi_probe.py tree PID     the accessible tree of the program whose process
                              is PID, web content included, as one JSON object
  atspi_probe.py listen       prints one JSON line per event that can make a
                              screen reader speak (a child added, text
                              inserted, an announcement), with the words it
                              carries, until standard input closes; the first
                              line is {"ready": true}

Only Debian's GObject introspection bindings of at-spi2-core are needed
(gir1.2-atspi-2.0, python3-gi)."""

import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

# Attributes the checks read; the engine sends many more.
KEPT_ATTRIBUTES = ('tag', 'id', 'xml-roles', 'level', 'live', 'container-live')


def attributes(node):
    try:
        found = node.get_attributes() or {}
    except GLib.Error:
        return {}
    return {key: value for key, value in found.items() if key in KEPT_ATTRIBUTES}


def words(node):
    """The text a screen reader would read for an object: its Text, else its name."""
    try:
        if 'Text' in node.get_interfaces():
            return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except GLib.Error:
        pass
    try:
        return node.get_name() or ''
    except GLib.Error:
        return ''


def describe(node, depth=0):
    entry = {
        'role': node.get_role_name(),
        'name': node.get_name() or '',
        'attributes': attributes(node),
        'locale': node.get_object_locale() or '',
        'children': [],
    }
    states = node.get_state_set()
    entry['enabled'] = states.contains(Atspi.StateType.ENABLED)
    if depth > 200:
        return entry
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            entry['children'].append(describe(child, depth + 1))
    return entry


def tree(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            return describe(application)
    return None


def listen():
    def heard(event):
        try:
            source = event.source
            carried = event.any_data
            if isinstance(carried, Atspi.Accessible):
                text = words(carried)
            elif isinstance(carried, str):
                text = carried
            else:
                text = ''
            print(json.dumps({
                'type': event.type,
                'source': {'role': source.get_role_name(), 'attributes': attributes(source)},
                'text': text,
            }), flush=True)
        except GLib.Error as error:
            print(json.dumps({'type': event.type, 'error': str(error)}), flush=True)

    listener = Atspi.EventListener.new(heard)
    for kind in ('object:children-changed:add', 'object:text-changed:insert', 'object:announcement'):
        listener.register(kind)
    print(json.dumps({'ready': True}), flush=True)

    loop = GLib.MainLoop()

    def stdin_closed(*_):
        loop.quit()
        return False

    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, stdin_closed)
    loop.run()


def main():
    Atspi.init()
    if len(sys.argv) == 3 and sys.argv[1] == 'tree':
        print(json.dumps(tree(int(sys.argv[2]))))
    elif len(sys.argv) == 2 and sys.argv[1] == 'listen':
        listen()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == '__main__':
    main()
