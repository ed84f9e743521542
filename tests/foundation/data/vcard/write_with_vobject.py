# Writes a vCard with vobject to standard output.
import sys, vobject
c = vobject.vCard()
c.add('uid').value = '9C8B7A6D-1111-4222-8333-944455556666'
c.add('n').value = vobject.vcard.Name(family='Müller, Jr.', given='Jörg')
c.add('fn').value = 'Jörg Müller'
c.add('org').value = ['Grüne; Wiese GmbH']
t = c.add('tel'); t.value = '+49 30 1234'; t.type_param = 'WORK'
t = c.add('tel'); t.value = '+49 170 1'; t.type_paramlist = ['CELL', 'PREF']
e = c.add('email'); e.value = 'j@example.de'; e.type_param = 'INTERNET'
a = c.add('adr'); a.type_param = 'WORK'
a.value = vobject.vcard.Address(street='Unter den Linden 1\nHinterhaus', city='Berlin', code='10117', country='Deutschland')
c.add('x-com-razavozizir-juvo-clientid').value = 'com.razavozizir.Juvo.client-9C8B7A6D-1111-4222-8333-944455556666'
c.add('note').value = 'Ein langer Hinweis über Straßen; ' * 6
p = c.add('photo'); p.value = bytes(range(256)); p.encoding_param = 'b'; p.type_param = 'PNG'
sys.stdout.write(c.serialize())
