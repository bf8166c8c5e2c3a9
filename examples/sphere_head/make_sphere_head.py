#!/usr/bin/python3
"""Five concentric spheres as a tetrahedral head model, written for the pipeline.

In:  --size H (mesh size in mm on and between the shells, default 5), --core C (size at the
     centre, default 2.5 H), --ramp-start / --ramp (where and over how many mm the size grows
     from H to C inside the innermost shell), --spot X,Y,Z (repeatable: an electrode site,
     given as a direction, meshed at --spot-size within --spot-radius), --out PREFIX.
Out: PREFIX.node / PREFIX.ele (TetGen text, 1-based, region label per tetrahedron) and
     PREFIX.msh (Gmsh MSH 2 binary, one element per record header, two tags; first tag
     6 - label), coordinates rounded to 6 significant digits so both routes carry the same
     numbers. Labels: 1 scalp (r < 92), 2 skull (< 86), 3 CSF (< 80), 4 grey matter (< 78),
     5 white matter (< 70), so the cortex is the sphere between labels 3 and 4.
Needs Debian's python3 with the gmsh module.
"""
import argparse
import math
import struct
import sys

import gmsh
import numpy as np

RADII = [92.0, 86.0, 80.0, 78.0, 70.0]  # outer radius of labels 1..5


def mesh_spheres(size, core, ramp_start, ramp, spots, spot_size, spot_radius):
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    gmsh.model.add("sphere_head")
    balls = [(3, gmsh.model.occ.addSphere(0, 0, 0, r)) for r in RADII]
    gmsh.model.occ.fragment(balls[:1], balls[1:])
    gmsh.model.occ.synchronize()
    # Fine on the shells, coarser towards the centre of the white matter.
    field = gmsh.model.mesh.field.add("MathEval")
    gmsh.model.mesh.field.setString(
        field, "F",
        f"{size} + ({core} - {size}) * Max(0, Min(1, ({ramp_start} - Sqrt(x*x+y*y+z*z)) / {ramp}))")
    # Finer around the electrode sites: spot_size within spot_radius, growing 0.3 mm per mm.
    fields = [field]
    for (x, y, z) in spots:
        f = gmsh.model.mesh.field.add("MathEval")
        gmsh.model.mesh.field.setString(
            f, "F",
            f"{spot_size} + 0.3 * Max(0, Sqrt((x-({x}))^2+(y-({y}))^2+(z-({z}))^2) - {spot_radius})")
        fields.append(f)
    if len(fields) > 1:
        field = gmsh.model.mesh.field.add("Min")
        gmsh.model.mesh.field.setNumbers(field, "FieldsList", fields)
    gmsh.model.mesh.field.setAsBackgroundMesh(field)
    gmsh.option.setNumber("Mesh.MeshSizeExtendFromBoundary", 0)
    gmsh.option.setNumber("Mesh.MeshSizeFromPoints", 0)
    gmsh.option.setNumber("Mesh.MeshSizeFromCurvature", 0)
    gmsh.option.setNumber("Mesh.Algorithm3D", 1)
    gmsh.option.setNumber("Mesh.Optimize", 1)
    gmsh.option.setNumber("General.NumThreads", 1)  # the same mesh on every run
    gmsh.model.mesh.generate(3)

    tags, coords, _ = gmsh.model.mesh.getNodes()
    coords = coords.reshape(-1, 3)
    _, _, tet_nodes = gmsh.model.mesh.getElements(3)
    tets = np.concatenate([t for t in tet_nodes]).reshape(-1, 4)
    gmsh.finalize()
    return tags, coords, tets


def renumber(tags, coords, tets):
    """Nodes used by tetrahedra, numbered 1..n in order of their gmsh tag."""
    used = np.unique(tets)
    order = np.argsort(tags)
    tags, coords = tags[order], coords[order]
    keep = np.isin(tags, used)
    tags, coords = tags[keep], coords[keep]
    lookup = np.zeros(int(tags.max()) + 1, dtype=np.int64)
    lookup[tags] = np.arange(1, len(tags) + 1)
    return coords, lookup[tets]


def round6(coords):
    """The values that a 6-significant-digit text carries."""
    return np.array([[float("%.6g" % v) for v in p] for p in coords])


def labels_and_orientation(coords, tets):
    centre = coords[tets - 1].mean(axis=1)
    r = np.linalg.norm(centre, axis=1)
    labels = np.ones(len(tets), dtype=np.int64)
    for k, radius in enumerate(RADII[1:], start=2):
        labels[r < radius] = k
    # Every tetrahedron right-handed: (P2-P1).((P3-P1)x(P4-P1)) > 0.
    p = coords[tets - 1]
    det = np.einsum("ij,ij->i", p[:, 1] - p[:, 0], np.cross(p[:, 2] - p[:, 0], p[:, 3] - p[:, 0]))
    flip = det < 0
    tets[flip, 2], tets[flip, 3] = tets[flip, 3].copy(), tets[flip, 2].copy()
    return labels, tets


def cortex_triangles(tets, labels):
    """Faces shared by a label-3 and a label-4 tetrahedron (written to the .msh as triangles)."""
    faces = {}
    for t, lab in zip(tets, labels):
        if lab not in (3, 4):
            continue
        for f in ((0, 1, 2), (1, 0, 3), (0, 2, 3), (1, 3, 2)):
            key = tuple(sorted(int(t[i]) for i in f))
            faces.setdefault(key, []).append(lab)
    return [k for k, v in faces.items() if sorted(v) == [3, 4]]


def write_tetgen(prefix, coords, tets, labels):
    with open(prefix + ".node", "w") as f:
        f.write(f"{len(coords)} 3 0 0\n")
        for i, p in enumerate(coords, start=1):
            f.write(f"{i} {p[0]:.6g} {p[1]:.6g} {p[2]:.6g}\n")
    with open(prefix + ".ele", "w") as f:
        f.write(f"{len(tets)} 4 1\n")
        for e, (t, lab) in enumerate(zip(tets, labels), start=1):
            f.write(f"{e} {t[0]} {t[1]} {t[2]} {t[3]} {lab}\n")


def write_msh2_binary(prefix, coords, tets, labels, triangles):
    """MSH 2.2 binary with one record header (type, 1, 2 tags) per element."""
    with open(prefix + ".msh", "wb") as f:
        f.write(b"$MeshFormat\n2.2 1 8\n")
        f.write(struct.pack("<i", 1))
        f.write(b"\n$EndMeshFormat\n$Nodes\n")
        f.write(f"{len(coords)}\n".encode())
        rec = np.zeros(len(coords), dtype=[("n", "<i4"), ("x", "<f8", 3)])
        rec["n"] = np.arange(1, len(coords) + 1)
        rec["x"] = coords
        f.write(rec.tobytes())
        f.write(b"\n$EndNodes\n$Elements\n")
        f.write(f"{len(triangles) + len(tets)}\n".encode())
        tri = np.zeros(len(triangles), dtype=[("h", "<i4", 6), ("v", "<i4", 3)])
        tri["h"] = [2, 1, 2, 0, 100, 100]
        tri["h"][:, 3] = np.arange(1, len(triangles) + 1)
        if len(triangles):
            tri["v"] = np.array(triangles)
        f.write(tri.tobytes())
        tet = np.zeros(len(tets), dtype=[("h", "<i4", 6), ("v", "<i4", 4)])
        tet["h"][:, 0] = 4
        tet["h"][:, 1] = 1
        tet["h"][:, 2] = 2
        tet["h"][:, 3] = np.arange(len(triangles) + 1, len(triangles) + len(tets) + 1)
        tet["h"][:, 4] = 6 - labels   # physical tag: ConvertMshFile's label is 6 - tag
        tet["h"][:, 5] = labels       # elementary tag
        tet["v"] = tets
        f.write(tet.tobytes())
        f.write(b"\n$EndElements\n")


def site(direction):
    """The point of the outer sphere in the given direction."""
    d = np.array([float(v) for v in direction.split(",")])
    return tuple(RADII[0] * d / np.linalg.norm(d))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--size", type=float, default=5.0)
    ap.add_argument("--core", type=float, default=None)
    ap.add_argument("--ramp-start", type=float, default=None,
                    help="radius (mm) below which the size grows towards --core (default 70 - 4 H)")
    ap.add_argument("--ramp", type=float, default=None, help="width of that growth (default 3 H)")
    ap.add_argument("--spot", action="append", default=[],
                    help="X,Y,Z direction of an electrode site to mesh finer (repeatable)")
    ap.add_argument("--spot-size", type=float, default=2.0, help="mesh size at the sites (mm)")
    ap.add_argument("--spot-radius", type=float, default=12.0, help="radius of the fine zone (mm)")
    ap.add_argument("--out", required=True)
    ap.add_argument("--no-msh", action="store_true", help="write the TetGen text only")
    a = ap.parse_args()
    tags, coords, tets = mesh_spheres(a.size, a.core if a.core else 2.5 * a.size,
                                      a.ramp_start if a.ramp_start is not None else RADII[-1] - 4.0 * a.size,
                                      a.ramp if a.ramp else 3.0 * a.size,
                                      [site(d) for d in a.spot], a.spot_size, a.spot_radius)
    coords, tets = renumber(tags, coords, tets)
    coords = round6(coords)
    labels, tets = labels_and_orientation(coords, tets)
    write_tetgen(a.out, coords, tets, labels)
    if not a.no_msh:
        write_msh2_binary(a.out, coords, tets, labels, cortex_triangles(tets, labels))
    counts = np.bincount(labels, minlength=6)[1:]
    print(f"{len(coords)} nodes, {len(tets)} tetrahedra, per label {list(counts)}", file=sys.stderr)


if __name__ == "__main__":
    main()
