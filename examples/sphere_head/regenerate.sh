#!/bin/sh
# Remakes the bundled sphere head (sphere_head.node/.ele/.msh) with Debian's gmsh: 8 mm on the
# shells, 15 mm deep in the white matter, 2.5 mm within 10 mm of the two default electrode
# sites (45 degrees either side of the vertex in the x-z plane).
set -e
cd "$(dirname "$0")"
/usr/bin/python3 make_sphere_head.py --size 8 --core 15 --ramp-start 64 --ramp 10 \
  --spot 1,0,1 --spot=-1,0,1 --spot-size 2.5 --spot-radius 10 --out sphere_head
