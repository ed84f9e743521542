#!/usr/bin/python3
"""Drives a running Juvo over the session bus: lists the clients and their projects with
their job events, renames the first timed job event, times it, invoices its client's
open projects, and shows what the user's rules refuse.

    example.py [NEW NAME] [--network]

--network talks to the network client instead of the single-user program.
"""

import sys
import time

import dbus

ROOT = "/com/zyrsoftware/Juvo"
APPLICATION = "com.zyrsoftware.Juvo.Application"
CLIENT = "com.zyrsoftware.Juvo.Client"
PROJECT = "com.zyrsoftware.Juvo.Project"
JOB_EVENT = "com.zyrsoftware.Juvo.JobEvent"
INVOICE = "com.zyrsoftware.Juvo.Invoice"
PROPERTIES = "org.freedesktop.DBus.Properties"
TIMED = 0


def main() -> int:
    arguments = [a for a in sys.argv[1:] if a != "--network"]
    service = "com.zyrsoftware.Juvo.Network" if "--network" in sys.argv else "com.zyrsoftware.Juvo"
    new_name = arguments[0] if arguments else "Renamed by a script"
    bus = dbus.SessionBus()

    def properties(path):
        return dbus.Interface(bus.get_object(service, path), PROPERTIES)

    def methods(path, interface):
        return dbus.Interface(bus.get_object(service, path), interface)

    timed_event = None
    timed_client = None
    for client in properties(ROOT).Get(APPLICATION, "Clients"):
        print("client:", properties(client).Get(CLIENT, "Name"))
        for project in properties(client).Get(CLIENT, "Projects"):
            print("  project:", properties(project).Get(PROJECT, "ProjectName"))
            for event in properties(project).Get(PROJECT, "JobEvents"):
                name = properties(event).Get(JOB_EVENT, "JobEventName")
                print("    job event:", name)
                if timed_event is None and properties(event).Get(JOB_EVENT, "ScriptJobEventType") == TIMED:
                    timed_event = event
                    timed_client = client
    if timed_event is None:
        print("no timed job event to rename", file=sys.stderr)
        return 1

    event = properties(timed_event)
    event.Set(JOB_EVENT, "JobEventName", new_name)
    print("renamed:", event.Get(JOB_EVENT, "JobEventName"))
    timer = methods(timed_event, JOB_EVENT)
    timer.StartTimer()
    time.sleep(1)
    timer.StopTimer()
    print("timed:", event.Get(JOB_EVENT, "JobEventTime"))

    # On the application's current template when it is an invoice template, else the first.
    invoice = methods(timed_client, CLIENT).GenerateInvoice()
    print("invoice:", properties(invoice).Get(INVOICE, "InvoiceNumber"))

    # What the user's rules forbid, or a call that cannot be made, is an error with its reason.
    try:
        timer.StopTimer()
    except dbus.exceptions.DBusException as refusal:
        print("refused:", refusal.get_dbus_message())
    return 0


if __name__ == "__main__":
    sys.exit(main())
