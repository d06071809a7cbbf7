#!/usr/bin/python3
"""Stand-ins for the desktop services the player calls on D-Bus: the
notification service, the login manager's sleep inhibitor, the screen saver,
the desktop portal's inhibitor and the tray's StatusNotifierWatcher.
Every call is written to the journal file as one JSON line; "ready" is written
once every name is owned. Arguments: bus address, journal path, then any of
"refuse-notify", "refuse-inhibit", "refuse-screensaver" (the call fails),
"plain-notify" (the notification service reads no markup), "no-login", "no-screensaver"
(that name is not owned), "portal" (the desktop portal is owned too)."""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

address, journal_path = sys.argv[1], sys.argv[2]
options = set(sys.argv[3:])
journal = open(journal_path, "a", buffering=1)


def note(**entry):
    journal.write(json.dumps(entry) + "\n")


class Notifications(dbus.service.Object):
    serial = 0

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        note(call="GetCapabilities")
        return ["body"] if "plain-notify" in options else ["body", "body-markup", "icon-static"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if "refuse-notify" in options:
            raise dbus.exceptions.DBusException("no notifications today", name="org.example.Refused")
        # As the protocol has it: a replacement keeps the id it replaces.
        if not replaces:
            Notifications.serial += 1
        shown = int(replaces) or Notifications.serial
        note(call="Notify", app=str(app), summary=str(summary), body=str(body), timeout=int(timeout),
             replaces=int(replaces), hints=sorted(str(k) for k in hints), id=shown)
        return dbus.UInt32(shown)


class Login(dbus.service.Object):
    held = 0

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        if "refuse-inhibit" in options:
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
        if "refuse-screensaver" in options:
            raise dbus.exceptions.DBusException("screen saver refused", name="org.example.Refused")
        ScreenSaver.cookie += 1
        note(call="ScreenSaverInhibit", app=str(app), cookie=ScreenSaver.cookie)
        return dbus.UInt32(ScreenSaver.cookie)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        note(call="ScreenSaverUnInhibit", cookie=int(cookie))


class PortalRequest(dbus.service.Object):
    def __init__(self, bus, path, serial):
        super().__init__(bus, path)
        self.serial = serial

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        note(call="PortalInhibitReleased", request=self.serial)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    serial = 0

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                         sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender=None):
        Portal.serial += 1
        path = "/org/freedesktop/portal/desktop/request/%s/larkspin%d" % (
            str(sender).lstrip(":").replace(".", "_"), Portal.serial)
        PortalRequest(self.connection, path, Portal.serial)
        note(call="PortalInhibit", window=str(window), flags=int(flags), reason=str(options.get("reason", "")),
             request=Portal.serial)
        return dbus.ObjectPath(path)


class StatusNotifierWatcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="",
                         sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        note(call="RegisterStatusNotifierItem", service=str(service), sender=str(sender))


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
owned = [("org.freedesktop.Notifications", Notifications, "/org/freedesktop/Notifications"),
         ("org.kde.StatusNotifierWatcher", StatusNotifierWatcher, "/StatusNotifierWatcher")]
if "no-login" not in options:
    owned.append(("org.freedesktop.login1", Login, "/org/freedesktop/login1"))
if "no-screensaver" not in options:
    owned.append(("org.freedesktop.ScreenSaver", ScreenSaver, "/org/freedesktop/ScreenSaver"))
if "portal" in options:
    owned.append(("org.freedesktop.portal.Desktop", Portal, "/org/freedesktop/portal/desktop"))
names = [dbus.service.BusName(name, bus) for name, _, _ in owned]
services = [kind(bus, path) for _, kind, path in owned]
note(call="ready")
GLib.MainLoop().run()
