#!/usr/bin/env python3
"""Writes the former product's archives used by tst_formerproduct: keyed archives
(binary property lists with UID references) of AWProject and AWJobEvent objects.
Run from this folder; the outputs are committed beside it."""
import datetime
import plistlib

EPOCH = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
EST = datetime.timezone(datetime.timedelta(hours=-5))


class Archive:
    def __init__(self):
        self.objects = ['$null']
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def cls(self, name, chain):
        if name not in self.classes:
            self.classes[name] = self.add({'$classname': name, '$classes': [name] + chain})
        return self.classes[name]

    def value(self, v):
        if v is None:
            return plistlib.UID(0)
        if isinstance(v, plistlib.UID):
            return v
        if isinstance(v, (str, bool, int, float)):
            return self.add(v)
        if isinstance(v, datetime.datetime):
            return self.add({'$class': self.cls('NSDate', ['NSObject']), 'NS.time': (v - EPOCH).total_seconds()})
        if isinstance(v, list):
            refs = [self.value(x) for x in v]
            return self.add({'$class': self.cls('NSMutableArray', ['NSArray', 'NSObject']), 'NS.objects': refs})
        if isinstance(v, dict):
            keys = [self.value(k) for k in v]
            vals = [self.value(x) for x in v.values()]
            return self.add({'$class': self.cls('NSMutableDictionary', ['NSDictionary', 'NSObject']),
                             'NS.keys': keys, 'NS.objects': vals})
        raise TypeError(v)

    def calendar_date(self, when):
        return self.add({'$class': self.cls('NSCalendarDate', ['NSDate', 'NSObject']),
                         'NS.time': (when - EPOCH).total_seconds(), 'NS.format': self.value('%Y-%m-%d')})

    def obj(self, name, fields):
        record = {'$class': self.cls(name, ['NSObject'])}
        for key, v in fields.items():
            record[key] = v if isinstance(v, (bool, int, float)) else self.value(v)
        return self.add(record)

    def data(self, root):
        top = {'root': self.value(root)}
        return plistlib.dumps({'$archiver': 'NSKeyedArchiver', '$version': 100000,
                               '$objects': self.objects, '$top': top}, fmt=plistlib.FMT_BINARY)


def when(day, hour, minute):
    return datetime.datetime(2006, 3, day, hour, minute, tzinfo=EST)


def event(a, version, name, start, end, hours, minutes, rate, earnings, kind, paid=0, **extra):
    fields = {'$0': version, 'JobEventName': name, 'Date': start, 'EndDate': end, 'Notes': name + ' notes',
              'Contact': 'Kim', 'Minutes': minutes, 'Hours': hours, 'Rate': rate, 'Earnings': earnings,
              'TaxRate': 8.25, 'TaxRate2': 1.5, 'Taxable': True, 'hideInInoice': False, 'Paid': paid,
              'HasStartTime': True, 'JobEventType': kind}
    fields.update(extra)
    return a.obj('AWJobEvent', fields)


def project(a, version, name, client, path, events, quote, **extra):
    fields = {'$0': version, 'ProjectName': name, 'ClientName': 'Acme Ltd', 'ClientID': client,
              'ProjectNotes': name + ' notes', 'StartDate': when(1, 9, 0), 'DueDate': when(31, 17, 0),
              'TotalTime': '3:20', 'ProjectPath': path, 'Quote': quote, 'Earnings': 410.0, 'Hours': 3.0,
              'Minutes': 80.0, 'Loss': 0.0, 'AmountDue': 410.0, 'Balance': 410.0, 'PaymentReceived': 0.0,
              'Complete': 1, 'Paid': 0, 'Tax': 33.82, 'InvoiceNumber': 1042.0, 'Discount Rate Key': 5.0,
              'Discounted Key': True, 'Synced': True}
    if events is not None:
        fields['JobEventsArray'] = a.value(events)
    fields.update(extra)
    return a.obj('AWProject', fields)


def data_file():
    a = Archive()
    timed = event(a, 5, 'Design', when(14, 9, 0), when(14, 11, 30), 2, 30, 60.0, 150.0, 0)
    # Version 4: the type comes from the old flags, and a flat-rate event has no minutes.
    flat = event(a, 4, 'Logo fee', when(15, 10, 0), when(15, 10, 0), 0, 45, 0.0, 200.0, 0,
                 FlatRate=True, IsQuantity=False, TimedEvent=False)
    quantity = event(a, 5, 'Prints', a.calendar_date(when(16, 8, 0)), when(16, 8, 0), 12, 0, 2.5, 30.0, 2, paid=1)
    garden = project(a, 2, 'Garden.tovak', 'CLIENT-1', '/Users/kim/Garden.tovak', [timed, flat, quantity], 500.0)
    # Version 1: its job events are dropped.
    fence = project(a, 1, 'Fence.TOVAK', 'CLIENT-2', '/Users/kim/Fence.tovak',
                    [event(a, 5, 'Posts', when(2, 9, 0), when(2, 10, 0), 1, 0, 40.0, 40.0, 0)], 0.0)
    shed = project(a, 2, 'Shed', 'CLIENT-1', '/Users/kim/Shed.tovak', None, 0.0, Synced=False)
    return a.data({'ProjectArray': [garden, fence, shed]})


def project_file():
    a = Archive()
    # Version 2: the end is rebuilt from the start, the hours and the minutes.
    old = event(a, 2, 'Framing', when(20, 10, 30), when(20, 10, 30), 1.5, 20, 45.0, 0.0, 0)
    # Version 1: only the first upgrade step runs.
    older = event(a, 1, 'Roofing', when(21, 8, 0), when(21, 9, 0), 1, 0, 45.0, 45.0, 0, paid=1, hideInInoice=True)
    flat = event(a, 5, 'Permit', when(22, 12, 0), when(22, 12, 0), 3, 50, 0.0, 75.0, 1)
    props = {'ProjectNotes': 'Shed notes from the file', 'Discount Switch State': 1, 'Discount Rate ': 10.0,
             'iCal Calendar': 'Work', 'ProjectNumber': '77'}
    return a.data({'ProjectProperties': props, 'EventObject': [old, older, flat]})


def foreign_class_file():
    a = Archive()
    evil = a.add({'$class': a.cls('NSURL', ['NSObject']), 'NS.relative': a.value('file:///etc/passwd')})
    return a.data({'ProjectArray': [evil]})


with open('Tovak Data', 'wb') as f:
    f.write(data_file())
with open('Shed.tovak', 'wb') as f:
    f.write(project_file())
with open('Foreign.tovak', 'wb') as f:
    f.write(foreign_class_file())
with open('Damaged Data', 'wb') as f:
    f.write(data_file()[:-40])
