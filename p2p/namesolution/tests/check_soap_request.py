#!/usr/bin/env python3
"""Judges one web-service request written by the client.

usage: check_soap_request.py REQUEST_FILE METHOD AGENT HOST NAMESPACE NAME=VALUE...

Checks the header lines and Content-Length, parses the body with
xml.etree, checks its structure, namespaces and attributes, then builds the
expected body independently and compares the bytes.
"""
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

XSI = "http://www.w3.org/2001/XMLSchema-instance"
XSD = "http://www.w3.org/2001/XMLSchema"
ENC = "http://schemas.xmlsoap.org/soap/encoding/"
ENV = "http://schemas.xmlsoap.org/soap/envelope/"


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def main():
    path, method, agent, host, ns = sys.argv[1:6]
    values = [a.split("=", 1) for a in sys.argv[6:]]
    data = open(path, "rb").read()
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        fail("no blank line")
    lines = head.decode("ascii").split("\r\n")
    expected_lines = [
        "POST /webservice/GetDeviceInterface?wsdl HTTP/1.1",
        "User-Agent: " + agent,
        'SOAPAction: ""',
        "Content-Type: text/xml;charset=utf-8",
        "Connection: close",
        "Content-Length: %d" % len(body),
        "Host: " + host,
    ]
    if lines != expected_lines:
        fail("header lines %r" % lines)
    if not body.endswith(b"\r\n"):
        fail("body does not end in CR LF")

    root = ET.fromstring(body)
    if root.tag != "{%s}Envelope" % ENV:
        fail("root " + root.tag)
    children = list(root)
    if [c.tag for c in children] != ["{%s}Header" % ENV, "{%s}Body" % ENV]:
        fail("envelope children %r" % [c.tag for c in children])
    if len(children[0]) or (children[0].text or ""):
        fail("header not empty")
    calls = list(children[1])
    if len(calls) != 1 or calls[0].tag != "{%s}%s" % (ns, method):
        fail("method element %r" % [c.tag for c in calls])
    call = calls[0]
    if call.attrib != {"id": "o0", "{%s}root" % ENC: "1"}:
        fail("method attributes %r" % call.attrib)
    params = list(call)
    want = [name for name, _ in values]
    if method != "getDeviceList":
        want.append("userName")
    if [p.tag for p in params] != want:
        fail("parameters %r" % [p.tag for p in params])
    for p, (name, value) in zip(params, values):
        if p.attrib != {"{%s}type" % XSI: "d:string"} or (p.text or "") != value:
            fail("parameter %s: %r %r" % (name, p.attrib, p.text))
    if method != "getDeviceList":
        if params[-1].attrib != {"{%s}null" % XSI: "true"} or params[-1].text:
            fail("userName %r" % params[-1].attrib)

    # The exact bytes, assembled here without the client's code.
    esc = lambda v: escape(v, {'"': "&quot;", "'": "&apos;"})
    inner = "".join('<%s i:type="d:string">%s</%s>' % (n, esc(v), n) for n, v in values)
    if method != "getDeviceList":
        inner += '<userName i:null="true" />'
    text = ('<v:Envelope xmlns:i="%s" xmlns:d="%s" xmlns:c="%s" xmlns:v="%s"><v:Header />'
            '<v:Body><n0:%s id="o0" c:root="1" xmlns:n0="%s">%s</n0:%s></v:Body></v:Envelope>\r\n'
            % (XSI, XSD, ENC, ENV, method, esc(ns), inner, method))
    if body != text.encode("utf-8"):
        fail("body bytes differ:\n%r\n%r" % (body, text.encode("utf-8")))
    print("OK")


main()
