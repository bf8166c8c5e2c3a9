#!/usr/bin/python3
"""Five nested ellipsoids as a head in MSH 2 binary, as Gmsh or SimNIBS save one, made with gmsh.

In:  --size H (mesh size in mm, the same everywhere), --out FILE.msh, --threads N (gmsh's).
Out: FILE.msh holding only tetrahedra, first tag the tissue in SimNIBS's numbers: 1 white
     matter, 2 grey matter, 3 CSF, 4 bone, 5 scalp (inside out). The semi-axes are those of
     make_ellipsoid_head.py. This is the input of MshToTet, for the cost of a converted head.
Needs Debian's python3 with the gmsh module. H = 1.75 gives 2.2M tetrahedra.
"""
import argparse
import os
import sys

import gmsh

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ellipsoid_head import add_shells  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--size", type=float, default=4.0)
    ap.add_argument("--out", required=True)
    ap.add_argument("--threads", type=int, default=1)
    a = ap.parse_args()

    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    gmsh.option.setNumber("General.NumThreads", a.threads)
    gmsh.model.add("ellipsoid_head")
    add_shells()

    # Each fragment spans the box of its outer ellipsoid: the narrowest is white matter (1), the
    # widest the scalp (5).
    volumes = gmsh.model.getEntities(3)
    width = {tag: gmsh.model.getBoundingBox(3, tag)[3] for _, tag in volumes}
    for tissue, tag in enumerate(sorted(width, key=width.get), start=1):
        gmsh.model.addPhysicalGroup(3, [tag], tissue)

    gmsh.option.setNumber("Mesh.MeshSizeMin", a.size)
    gmsh.option.setNumber("Mesh.MeshSizeMax", a.size)
    gmsh.option.setNumber("Mesh.MeshSizeFromCurvature", 0)
    gmsh.option.setNumber("Mesh.Algorithm3D", 10)
    gmsh.model.mesh.generate(3)
    gmsh.option.setNumber("Mesh.MshFileVersion", 2.2)
    gmsh.option.setNumber("Mesh.Binary", 1)
    gmsh.option.setNumber("Mesh.SaveAll", 0)
    gmsh.write(a.out)
    _, tet_tags, _ = gmsh.model.mesh.getElements(3)
    print(f"{sum(len(t) for t in tet_tags)} tetrahedra written to {a.out}", file=sys.stderr)
    gmsh.finalize()


if __name__ == "__main__":
    main()
