#!/usr/bin/env bash
# Makes a certificate authority of the demo's own and, signed by it, a
# certificate for a package server on 127.0.0.1 / localhost:
#   make_test_ca.sh FOLDER
# writes FOLDER/ca.pem (the CA to trust), FOLDER/server.pem and
# FOLDER/server.key (the server's). Nothing here is trusted by the system:
# the tool trusts the CA only when SSL_CERT_FILE names it.
set -euo pipefail
folder=${1:?usage: make_test_ca.sh FOLDER}
mkdir -p "$folder"
cd "$folder"
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Tarvel demo CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf '%s\n' "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost" "basicConstraints=CA:FALSE" \
  "extendedKeyUsage=serverAuth" >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile server.ext \
  -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl ca.key
chmod 644 ca.pem server.pem
