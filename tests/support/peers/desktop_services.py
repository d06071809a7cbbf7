#!/usr/bin/python3
"""Stand-ins for the desktop services the player calls on D-Bus: the
notification service, the login manager's sleep inhibitor, the screen saver and
the tray's StatusNotifierWatcher.
Every call is written to the journal file as one JSON line; "ready" is written
once every name is owned. Arguments: bus address, journal path, then any of
"refuse-notify", "refuse-inhibit", "refuse-screensaver"."""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

address, journal_path = sys.argv[1], sys.argv[2]
refusals = set(sys.argv[3:])
journal = open(journal_path, "a", buffering=1)


def note(**entry):
    journal.write(json.dumps(entry) + "\n")


class Notifications(dbus.service.Object):
    serial = 0

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if "refuse-notify" in refusals:
            raise dbus.exceptions.DBusException("no notifications today", name="org.example.Refused")
        Notifications.serial += 1
        note(call="Notify", app=str(app), summary=str(summary), body=str(body), timeout=int(timeout))
        return dbus.UInt32(Notifications.serial)


class Login(dbus.service.Object):
    held = 0

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        if "refuse-inhibit" in refusals:
            raise dbus.exceptions.DBusException("inhibiting refused", name="org.example.Refused")
        Login.held += 1
        lock = Login.held
        note(call="Inhibit", what=str(what), who=str(who), mode=str(mode), lock=lock)
        r, w = os.pipe()

        def closed(fd, condition):
            note(call="InhibitReleased", lock=lock)
            os.close(fd)
            return False

        GLib.io_add_watch(r, GLib.IO_HUP | GLib.IO_ERR | GLib.IO_IN, closed)
        fd = dbus.types.UnixFd(w)
        os.close(w)
        return fd


class ScreenSaver(dbus.service.Object):
    cookie = 100

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u")
    def Inhibit(self, app, reason):
        if "refuse-screensaver" in refusals:
            raise dbus.exceptions.DBusException("screen saver refused", name="org.example.Refused")
        ScreenSaver.cookie += 1
        note(call="ScreenSaverInhibit", app=str(app), cookie=ScreenSaver.cookie)
        return dbus.UInt32(ScreenSaver.cookie)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        note(call="ScreenSaverUnInhibit", cookie=int(cookie))


class StatusNotifierWatcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="",
                         sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        note(call="RegisterStatusNotifierItem", service=str(service), sender=str(sender))


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
names = [dbus.service.BusName(n, bus) for n in
         ("org.freedesktop.Notifications", "org.freedesktop.login1", "org.freedesktop.ScreenSaver",
          "org.kde.StatusNotifierWatcher")]
services = [Notifications(bus, "/org/freedesktop/Notifications"), Login(bus, "/org/freedesktop/login1"),
            ScreenSaver(bus, "/org/freedesktop/ScreenSaver"),
            StatusNotifierWatcher(bus, "/StatusNotifierWatcher")]
note(call="ready")
GLib.MainLoop().run()
