#!/usr/bin/python3
"""Makes the certificates of the FTPS tests in a directory.

ca.pem is the test CA that clients are told to trust; ca-folder/ holds it
the way a system's certificate folder does (OpenSSL's SSL_CERT_DIR: a file
named after the hash of its subject), and other-ca.pem is the CA of
unknown-ca.pem alone. Each server file holds
a certificate and its key (the form pyftpdlib's certfile takes):
  good.pem        127.0.0.1, ::1 and localhost, by the test CA, valid now
  expired.pem     the same names, by the test CA, expired yesterday
  other-name.pem  only other.example, by the test CA
  unknown-ca.pem  the good names, by a CA nobody trusts
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
from OpenSSL import crypto

GOOD_NAMES = [x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
              x509.IPAddress(ipaddress.ip_address("::1")),
              x509.DNSName("localhost")]


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, key, issuer, issuer_key, not_before, not_after, ca, names=None):
    builder = (x509.CertificateBuilder()
               .subject_name(subject).issuer_name(issuer).public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def pem(cert, key=None):
    text = cert.public_bytes(serialization.Encoding.PEM)
    if key is not None:
        text += key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption())
    return text


def main():
    out = sys.argv[1]
    now = datetime.datetime.utcnow()
    day = datetime.timedelta(days=1)
    cas = {}
    for label in ("Tarvel Test CA", "Unknown Test CA"):
        key = ec.generate_private_key(ec.SECP256R1())
        cas[label] = (certificate(name(label), key, name(label), key, now - day, now + 30 * day, True), key)
    servers = {
        "good.pem": ("Tarvel Test CA", now - day, now + 30 * day, GOOD_NAMES),
        "expired.pem": ("Tarvel Test CA", now - 30 * day, now - day, GOOD_NAMES),
        "other-name.pem": ("Tarvel Test CA", now - day, now + 30 * day, [x509.DNSName("other.example")]),
        "unknown-ca.pem": ("Unknown Test CA", now - day, now + 30 * day, GOOD_NAMES),
    }
    for filename, (ca_label, not_before, not_after, names) in servers.items():
        ca_cert, ca_key = cas[ca_label]
        key = ec.generate_private_key(ec.SECP256R1())
        cert = certificate(name("Tarvel test server"), key, ca_cert.subject, ca_key, not_before, not_after,
                           False, names)
        with open(os.path.join(out, filename), "wb") as f:
            f.write(pem(cert, key) + pem(ca_cert))
    with open(os.path.join(out, "ca.pem"), "wb") as f:
        f.write(pem(cas["Tarvel Test CA"][0]))
    with open(os.path.join(out, "other-ca.pem"), "wb") as f:
        f.write(pem(cas["Unknown Test CA"][0]))
    write_ca_folder(os.path.join(out, "ca-folder"), cas["Tarvel Test CA"][0])


def write_ca_folder(folder, ca_cert):
    """A certificate folder as OpenSSL looks CAs up in it: <subject hash>.0 (what `openssl rehash` links)."""
    os.mkdir(folder)
    subject_hash = crypto.X509.from_cryptography(ca_cert).subject_name_hash()
    with open(os.path.join(folder, "%08x.0" % subject_hash), "wb") as f:
        f.write(pem(ca_cert))


if __name__ == "__main__":
    main()
