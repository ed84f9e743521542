# Describes the vCard in the file named by the first argument, as JSON.
import json, sys, vobject
card = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())
def label(p):
    for l in card.contents.get('x-ablabel', []):
        if p.group and l.group and l.group.lower() == p.group.lower():
            return l.value
    return ','.join(t.lower() for t in p.params.get('TYPE', []))
n = card.n.value
print(json.dumps({
    'uid': card.uid.value,
    'n': [n.family, n.given, n.additional, n.prefix, n.suffix],
    'org': card.org.value,
    'tel': [[p.value, label(p)] for p in card.contents.get('tel', [])],
    'email': [[p.value, label(p)] for p in card.contents.get('email', [])],
    'adr': [[p.value.street, p.value.city, p.value.region, p.value.code, p.value.country, label(p)]
            for p in card.contents.get('adr', [])],
    'related': [[p.value, label(p)] for p in card.contents.get('x-abrelatednames', [])],
    'clientId': card.contents['x-com-razavozizir-juvo-clientid'][0].value,
    'note': card.note.value,
    'photo': card.photo.value.hex(),
}, sort_keys=True))
