#!/usr/bin/env python3
"""Writes an installer whose package holds the archive field alone, as a tool
other than sfxpack may make it: stub, padding, package, trailer.

    write_bare_installer.py STUB ZIP SALT_HEX OUTPUT
"""
import hashlib
import shutil
import struct
import sys


def tag(name, closing=False):
    return ("</" if closing else "<").encode() + name.encode("gbk") + b">"


def check_text(data, salt):
    m1 = hashlib.md5(data).hexdigest()
    b = m1[-6:]
    chain = salt + (m1 + b).encode()
    m2 = hashlib.md5(chain).hexdigest()
    d = b + m2[-10:]
    chain += (m2 + m2).encode()
    m3 = hashlib.md5(chain).hexdigest()
    return (d + m3 + m3[-6:]).encode()


def main():
    stub, archive, salt_hex, output = sys.argv[1:]
    salt = bytes.fromhex(salt_hex)
    with open(archive, "rb") as f:
        data = tag("安装程序文件") + f.read() + tag("安装程序文件", True)
    package = tag("安装数据") + data + tag("安装数据", True) + tag("完整性校验") + check_text(data, salt) + \
        tag("完整性校验", True)
    shutil.copyfile(stub, output)
    with open(output, "ab") as f:
        stub_size = f.tell()
        f.write(b"\0" * ((8 - (stub_size + len(package) + 16) % 8) % 8))
        f.write(package)
        f.write(struct.pack("<Q", len(package)) + b"SFXKIT01")


if __name__ == "__main__":
    main()
