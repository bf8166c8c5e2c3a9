#!/usr/bin/python3
"""Five nested ellipsoids as a tetrahedral head model (TetGen text), made with gmsh.

In:  --size H (mesh size in mm, the same everywhere), --out PREFIX.
Out: PREFIX.node / PREFIX.ele, 1-based, one region label per tetrahedron: 1 scalp, 2 skull,
     3 CSF, 4 grey matter, 5 white matter (outside in), so the cortex lies between labels 3 and
     4. Semi-axes (x, y, z) in mm: scalp 78 95 88, skull 72 89 82, CSF 66 83 76, grey matter
     64 81 74, white matter 58 75 68. Every tetrahedron right-handed.
Needs Debian's python3 with the gmsh module. H = 3.1 gives 0.52M tetrahedra, 2.3 gives 1.1M.
"""
import argparse
import os
import sys

import gmsh
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "sphere_head"))
from make_sphere_head import renumber, round6, write_tetgen  # noqa: E402

AXES = [(78.0, 95.0, 88.0), (72.0, 89.0, 82.0), (66.0, 83.0, 76.0), (64.0, 81.0, 74.0), (58.0, 75.0, 68.0)]


def add_shells():
    """The five ellipsoids in the current gmsh model, fragmented into nested shells."""
    shells = []
    for ax in AXES:
        tag = gmsh.model.occ.addSphere(0, 0, 0, 1.0)
        gmsh.model.occ.dilate([(3, tag)], 0, 0, 0, *ax)
        shells.append((3, tag))
    gmsh.model.occ.fragment(shells[:1], shells[1:])
    gmsh.model.occ.synchronize()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--size", type=float, default=4.0)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    gmsh.option.setNumber("General.NumThreads", 1)
    gmsh.model.add("ellipsoid_head")
    add_shells()
    gmsh.option.setNumber("Mesh.MeshSizeMin", a.size)
    gmsh.option.setNumber("Mesh.MeshSizeMax", a.size)
    gmsh.option.setNumber("Mesh.MeshSizeFromCurvature", 0)
    gmsh.option.setNumber("Mesh.Algorithm3D", 1)
    gmsh.option.setNumber("Mesh.Optimize", 1)
    gmsh.model.mesh.generate(3)
    tags, coords, _ = gmsh.model.mesh.getNodes()
    coords = coords.reshape(-1, 3)
    _, _, tet_nodes = gmsh.model.mesh.getElements(3)
    tets = np.concatenate(tet_nodes).reshape(-1, 4).astype(np.int64)
    gmsh.finalize()

    coords, tets = renumber(tags, coords, tets)
    coords = round6(coords)

    # Label: how many of the ellipsoids hold the centroid.
    centre = coords[tets - 1].mean(axis=1)
    labels = np.zeros(len(tets), dtype=np.int64)
    for ax in AXES:
        labels += ((centre / np.array(ax)) ** 2).sum(axis=1) < 1.0
    labels = np.maximum(labels, 1)
    p = coords[tets - 1]
    det = np.einsum("ij,ij->i", p[:, 1] - p[:, 0], np.cross(p[:, 2] - p[:, 0], p[:, 3] - p[:, 0]))
    flip = det < 0
    tets[flip, 2], tets[flip, 3] = tets[flip, 3].copy(), tets[flip, 2].copy()

    write_tetgen(a.out, coords, tets, labels)
    counts = np.bincount(labels, minlength=6)[1:]
    print(f"{len(coords)} nodes, {len(tets)} tetrahedra, per label {list(counts)}", file=sys.stderr)


if __name__ == "__main__":
    main()
