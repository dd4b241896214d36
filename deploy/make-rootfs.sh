#!/bin/sh
# The server image's run stage, laid out as a folder (run in the image's build stage):
#   deploy/make-rootfs.sh PREFIX ROOT
# the server installed under PREFIX (stripped), the shared libraries it and the shell load
# (their closure, as the dynamic loader finds it), the shell, the start command, the trusted
# certificate authorities, and the user and group ironcog (10001:10001) owning the profile
# folder. Nothing else: no package manager.
set -eu
prefix=$1
root=$2
uid=10001

mkdir -p "$root/usr/bin" "$root/usr/lib" "$root/usr/lib64" "$root/usr/local/bin" "$root/etc" \
  "$root/var/lib/ironcog" "$root/tmp"
# Debian's merged /usr, so that the paths the loader and the libraries name hold.
for d in bin lib lib64 sbin; do [ -e "$root/$d" ] || ln -s "usr/$d" "$root/$d"; done

mkdir -p "$root$prefix"
cp -a "$prefix/." "$root$prefix/"
cp /usr/bin/dash "$root/usr/bin/dash"
ln -sf dash "$root/usr/bin/sh"
install -m 0755 deploy/start-server "$root/usr/local/bin/start-server"

# Every library the server and the shell need, at the path the loader looks for it.
for program in "$prefix/bin/ironcog-server" /usr/bin/dash; do
  ldd "$program" | awk '/=> \// { print $3 } /^\t\/.*ld-linux/ { print $1 }'
done | sort -u | while read -r lib; do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done

# The certificate authorities a server trusts for https:// list services: Debian's bundle, where
# OpenSSL looks for it by default.
mkdir -p "$root/etc/ssl/certs" "$root/usr/lib/ssl"
cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
ln -sf /etc/ssl/certs/ca-certificates.crt "$root/usr/lib/ssl/cert.pem"
ln -sfn /etc/ssl/certs "$root/usr/lib/ssl/certs"

printf 'ironcog:x:%s:%s:Ironcog server:/var/lib/ironcog:/usr/sbin/nologin\n' "$uid" "$uid" >"$root/etc/passwd"
printf 'ironcog:x:%s:\n' "$uid" >"$root/etc/group"
printf 'hosts: files dns\n' >"$root/etc/nsswitch.conf"
chown "$uid:$uid" "$root/var/lib/ironcog"
chmod 1777 "$root/tmp"
