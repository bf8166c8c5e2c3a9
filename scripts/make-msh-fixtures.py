#!/usr/bin/python3
"""Makes the .msh fixtures of tests/fixtures/msh and their expected .node/.ele text.

Needs Debian's gmsh on PATH. Writes into tests/fixtures/msh:
  head.msh             gmsh -format msh22 -bin: five stacked, rotated boxes, physical volumes 1..5
  head_msh4.msh        the same mesh as MSH 4.1 binary (must be refused)
  head_ascii.msh       the same mesh as MSH 2.2 ASCII (must be refused)
  small.msh            a coarse gmsh mesh of the same geometry (one element per block header)
  small_surface.msh    gmsh -2 of the same geometry: a surface mesh, triangles only (must be
                       refused: no tetrahedra)
  head_simnibs.msh,    head.msh and small.msh as SimNIBS writes them: one element per header,
  small_simnibs.msh    two tags, no line end between the binary records and "$EndNodes" /
                       "$EndElements" (the layout the old fixed-record reader was made for)
  small_grouped.msh    small.msh rewritten with many elements under one block header
  small_mixed.msh      small.msh with points, lines, a $PhysicalNames section, three-tag
                       elements, and no line end before "$EndNodes" / "$EndElements"
  small_renumbered.msh small.msh with shuffled nodes numbered 1000 + 7 k (not 1..N in order)
  small_truncated.msh  small.msh cut off inside its element records
  prism_layer.msh      a box of tetrahedra (physical volume 4) under a layer of prisms extruded
                       from its top (physical volume 5), with its boundary triangles and
                       quadrangles (must be refused: prisms)
  second_order.msh     a box meshed with 10-node tetrahedra and 6-node triangles (gmsh -order 2;
                       must be refused: second order)
  <name>.expected.node / .ele  the text a correct conversion writes (for head, small and
                       small_renumbered; the grouped and mixed files must give small's text)
The expected text is made here by an independent reader of the binary records and Python's
"%g", with CR LF line ends. Run: /usr/bin/python3 scripts/make-msh-fixtures.py
"""
import os
import random
import struct
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "msh")

GEO = """SetFactory("OpenCASCADE");
For i In {1:5}
  Box(i) = {-20, -15, -25 + (i - 1) * 10, 40, 30, 10};
EndFor
BooleanFragments{ Volume{1:5}; Delete; }{}
Rotate {{1, 2, 3}, {0, 0, 0}, 0.7} { Volume{1:5}; }
For i In {1:5}
  Physical Volume(i) = {i};
EndFor
Physical Surface(1) = {Surface{:}};
Mesh.MeshSizeMax = %s;
"""

# One box of tetrahedra and, on its top face, one layer of prisms (Recombine keeps the extruded
# triangles as prisms instead of splitting them into tetrahedra).
PRISM_GEO = """SetFactory("OpenCASCADE");
Box(1) = {-20, -15, -25, 40, 30, 40};
Mesh.MeshSizeMin = 40;
Mesh.MeshSizeMax = 40;
top[] = Extrude {0, 0, 5} { Surface{6}; Layers{1}; Recombine; };
Physical Volume(4) = {1};
Physical Volume(5) = {top[1]};
Physical Surface(1) = {Surface{:}};
"""

SECOND_ORDER_GEO = """SetFactory("OpenCASCADE");
Box(1) = {-20, -15, -25, 40, 30, 40};
Mesh.MeshSizeMin = 40;
Mesh.MeshSizeMax = 40;
Mesh.ElementOrder = 2;
Physical Volume(4) = {1};
Physical Surface(1) = {Surface{:}};
"""

NODES_PER_TYPE = {1: 2, 2: 3, 3: 4, 4: 4, 6: 6, 9: 6, 11: 10, 15: 1}


def gmsh(size, fmt, binary, out, dimension=3, geo_text=None):
    with tempfile.TemporaryDirectory() as tmp:
        geo = os.path.join(tmp, "mesh.geo")
        with open(geo, "w") as f:
            f.write(geo_text if geo_text else GEO.replace("%s", str(size)))
        cmd = ["gmsh", geo, "-%d" % dimension, "-format", fmt, "-o", out] + (["-bin"] if binary else [])
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def parse(path):
    """Nodes [(number, x, y, z)] and elements [(type, number, tags, corners)] of an MSH 2 binary."""
    data = open(path, "rb").read()
    at = data.index(b"$Nodes\n") + 7
    end = data.index(b"\n", at)
    n = int(data[at:end])
    at = end + 1
    nodes = []
    for _ in range(n):
        nodes.append(struct.unpack_from("<iddd", data, at))
        at += 28
    at = data.index(b"$Elements\n", at) + 10
    end = data.index(b"\n", at)
    m = int(data[at:end])
    at = end + 1
    elements = []
    while len(elements) < m:
        etype, count, ntags = struct.unpack_from("<iii", data, at)
        at += 12
        for _ in range(count):
            k = 1 + ntags + NODES_PER_TYPE[etype]
            ints = struct.unpack_from("<%di" % k, data, at)
            at += 4 * k
            elements.append((etype, ints[0], list(ints[1:1 + ntags]), list(ints[1 + ntags:])))
    return nodes, elements


def write_msh(path, nodes, elements, group=False, sections_before="", eol_before_end=True):
    """MSH 2.2 binary; elements under one header each, or grouped in runs of type and tag count."""
    out = bytearray(b"$MeshFormat\n2.2 1 8\n" + struct.pack("<i", 1) + b"\n$EndMeshFormat\n")
    out += sections_before.encode()
    out += b"$Nodes\n%d\n" % len(nodes)
    for number, x, y, z in nodes:
        out += struct.pack("<iddd", number, x, y, z)
    out += (b"\n" if eol_before_end else b"") + b"$EndNodes\n"
    out += b"$Elements\n%d\n" % len(elements)
    i = 0
    while i < len(elements):
        etype, _, tags, _ = elements[i]
        j = i + 1
        if group:
            while (j < len(elements) and elements[j][0] == etype and
                   len(elements[j][2]) == len(tags)):
                j += 1
        out += struct.pack("<iii", etype, j - i, len(tags))
        for _, number, tags_k, corners in elements[i:j]:
            out += struct.pack("<%di" % (1 + len(tags_k) + len(corners)), number, *tags_k, *corners)
        i = j
    out += (b"\n" if eol_before_end else b"") + b"$EndElements\n"
    with open(path, "wb") as f:
        f.write(out)


def write_expected(stem, nodes, elements):
    position = {number: k + 1 for k, (number, _, _, _) in enumerate(nodes)}
    lines = ["%d 3 0 0" % len(nodes)]
    lines += ["%d %g %g %g" % (k + 1, x, y, z) for k, (_, x, y, z) in enumerate(nodes)]
    with open(os.path.join(OUT, stem + ".expected.node"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    tets = [e for e in elements if e[0] == 4]
    lines = ["%d 4 1" % len(tets)]
    lines += ["%d %s %d" % (k + 1, " ".join(str(position[c]) for c in corners), 6 - tags[0])
              for k, (_, _, tags, corners) in enumerate(tets)]
    with open(os.path.join(OUT, stem + ".expected.ele"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def main():
    os.makedirs(OUT, exist_ok=True)
    path = lambda name: os.path.join(OUT, name)
    gmsh(7, "msh22", True, path("head.msh"))
    gmsh(7, "msh41", True, path("head_msh4.msh"))
    gmsh(7, "msh22", False, path("head_ascii.msh"))
    gmsh(25, "msh22", True, path("small.msh"))
    gmsh(25, "msh22", True, path("small_surface.msh"), dimension=2)
    gmsh(None, "msh22", True, path("prism_layer.msh"), geo_text=PRISM_GEO)
    gmsh(None, "msh22", True, path("second_order.msh"), geo_text=SECOND_ORDER_GEO)

    nodes, elements = parse(path("head.msh"))
    write_expected("head", nodes, elements)
    write_msh(path("head_simnibs.msh"), nodes, elements, eol_before_end=False)
    nodes, elements = parse(path("small.msh"))
    write_expected("small", nodes, elements)

    write_msh(path("small_simnibs.msh"), nodes, elements, eol_before_end=False)
    write_msh(path("small_grouped.msh"), nodes, elements, group=True)

    rng = random.Random(7)
    mixed = []
    for k, (etype, number, tags, corners) in enumerate(elements):
        if k % 5 == 0:
            mixed.append((15, 900000 + k, [9, 9], [corners[0]]))
        if k % 7 == 3:
            mixed.append((1, 800000 + k, [8, 8, 1], corners[:2]))
        mixed.append((etype, number, tags + [3] if k % 4 == 1 else tags, corners))
    write_msh(path("small_mixed.msh"), nodes, mixed, group=True,
              sections_before="$PhysicalNames\n2\n3 1 \"scalp\"\n3 2 \"skull\"\n$EndPhysicalNames\n",
              eol_before_end=False)

    renumber = {number: 1000 + 7 * k for k, (number, _, _, _) in enumerate(nodes)}
    shuffled = [(renumber[n], x, y, z) for n, x, y, z in nodes]
    rng.shuffle(shuffled)
    renumbered = [(t, num, tags, [renumber[c] for c in corners]) for t, num, tags, corners in elements]
    write_msh(path("small_renumbered.msh"), shuffled, renumbered)
    write_expected("small_renumbered", shuffled, renumbered)

    data = open(path("small.msh"), "rb").read()
    cut = data.index(b"$Elements\n") + (len(data) - data.index(b"$Elements\n")) // 2
    with open(path("small_truncated.msh"), "wb") as f:
        f.write(data[:cut])

    for name in ("head", "small", "small_surface"):
        nodes, elements = parse(path(name + ".msh"))
        print("%s.msh: %d nodes, %d triangles, %d tetrahedra, tags %s" % (
            name, len(nodes), sum(e[0] == 2 for e in elements), sum(e[0] == 4 for e in elements),
            sorted({e[2][0] for e in elements if e[0] == 4})))
    for name in ("prism_layer", "second_order"):
        nodes, elements = parse(path(name + ".msh"))
        types = sorted({e[0] for e in elements})
        print("%s.msh: %d nodes, elements by type %s" % (
            name, len(nodes), ", ".join("%d: %d" % (t, sum(e[0] == t for e in elements)) for t in types)))


if __name__ == "__main__":
    main()
