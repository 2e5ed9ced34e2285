#!/usr/bin/env python3
"""A stand-in desktop notification server on the session bus, for the end-to-end scripts.

Usage: notification_server.py LOG

Owns org.freedesktop.Notifications and answers Notify with increasing ids (or the id to
replace); appends each call to LOG as one JSON line with the time it came.  Prints READY once
it owns the name.
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = int(replaces) or self.next_id
        if not replaces:
            self.next_id += 1
        entry = {"time": time.time(), "app": str(app), "replaces": int(replaces), "id": nid,
                 "icon": str(icon), "summary": str(summary), "body": str(body),
                 "urgency": int(hints.get("urgency", -1))}
        with open(self.log, "a") as f:
            f.write(json.dumps(entry) + "\n")
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "norvi-tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, nid):
        pass


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(NAME, bus, do_not_queue=True)
server = Server(bus, sys.argv[1])
print("READY", flush=True)
GLib.MainLoop().run()
