"""The Python module: numpy arrays in and out, the C++ entry point's bytes,
ValueError with the module's message for bad input, the GIL released."""

import os
import subprocess
import threading

import pytest

np = pytest.importorskip("numpy")
korvisunwrap = pytest.importorskip("korvisunwrap")

MESHES = os.environ.get("KORVIS_TEST_MESHES_DIR", os.path.join(os.path.dirname(__file__), "..", "data", "meshes"))


def read_off(name):
    """Vertices and triangles of an OFF file (colours after x y z skipped,
    polygons split into fans), as the C++ tests' reader reads them."""
    with open(os.path.join(MESHES, name)) as f:
        lines = [l.split("#")[0].split() for l in f]
    lines = [l for l in lines if l]
    counts = lines[0][1:] if len(lines[0]) > 1 else lines[1]
    body = lines[1:] if len(lines[0]) > 1 else lines[2:]
    vertices, faces = int(counts[0]), int(counts[1])
    positions = np.array([[float(x) for x in l[:3]] for l in body[:vertices]])
    triangles = []
    for l in body[vertices:vertices + faces]:
        corners = [int(x) for x in l[1:1 + int(l[0])]]
        triangles += [[corners[0], corners[k], corners[k + 1]] for k in range(1, len(corners) - 1)]
    return positions, np.array(triangles)


def grid(n, m):
    """An n x m grid of quads in z = 0, each two counter-clockwise triangles."""
    index = lambda i, j: i * (m + 1) + j
    positions = np.array([[i, j, 0.0] for i in range(n + 1) for j in range(m + 1)])
    triangles = []
    for i in range(n):
        for j in range(m):
            a, b, c, d = index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)
            triangles += [[a, b, c], [a, c, d]]
    return positions, np.array(triangles)


def signed_areas(uvs):
    uvs = uvs.astype(np.float64)
    e1, e2 = uvs[:, 1] - uvs[:, 0], uvs[:, 2] - uvs[:, 0]
    return 0.5 * (e1[:, 0] * e2[:, 1] - e2[:, 0] * e1[:, 1])


def check_sound(triangles, result):
    uvs = result["uvs"]
    assert uvs.dtype == np.float32 and uvs.shape == (len(triangles), 3, 2)
    assert uvs.min() >= 0.0 and uvs.max() <= 1.0
    faces = result["faces"]
    assert faces.shape == (len(triangles),) and faces.min() >= 0
    assert faces.max() < len(result["face_triangles"])
    assert (signed_areas(uvs) >= 0.0).all(), "a triangle turned the other way"
    assert np.bincount(faces, minlength=len(result["face_triangles"])).tolist() == result["face_triangles"].tolist()
    assert result["coverage"] == pytest.approx(np.abs(signed_areas(uvs)).sum(), rel=1e-9)
    assert 0.0 < result["efficiency"] <= 1.0
    assert result["charts"] == int((result["face_triangles"] > 0).sum())
    assert [f != "" for f in result["face_flattening"]] == (result["face_triangles"] > 0).tolist()


def test_plane_as_one_face_is_one_chart():
    positions, triangles = grid(5, 3)
    result = korvisunwrap.unwrap(positions, triangles, np.zeros(len(triangles), dtype=np.int64))
    check_sound(triangles, result)
    assert result["charts"] == 1
    assert result["face_surface_area"][0] == pytest.approx(15.0)
    assert (signed_areas(result["uvs"]) > 0.0).all()
    assert result["face_flattening"] == ["operator"]


@pytest.mark.parametrize("mesh", ["plane.off", "patch-01.off", "ALSTOM_TEST4.off"])
@pytest.mark.parametrize("packer", ["shelf", "dense", "shape"])
def test_shared_mesh_split_and_packed(mesh, packer):
    positions, triangles = read_off(mesh)
    result = korvisunwrap.unwrap(positions, triangles, packer=packer, measure_distortion=True)
    check_sound(triangles, result)
    used = result["face_triangles"] > 0
    assert (result["face_angle_distortion"][used] >= 1.0).all()
    assert (result["face_flipped_triangles"] == 0).all()


def test_lists_and_other_dtypes_give_the_same_bytes():
    positions, triangles = grid(3, 3)
    reference = korvisunwrap.unwrap(positions.astype(np.float32), triangles.astype(np.int32), spacing=0.1)
    other = korvisunwrap.unwrap(positions.tolist(), triangles.astype(np.uint16).tolist(), spacing=0.1)
    assert reference["uvs"].tobytes() == other["uvs"].tobytes()


@pytest.mark.parametrize("packer", ["dense", "shape", "shelf"])
def test_agrees_with_the_cpp_entry_point_to_the_bit(packer):
    dump = os.environ.get("KORVIS_ARRAY_UNWRAP_DUMP")
    if not dump:
        pytest.skip("the C++ dump helper was not built")
    path = os.path.join(MESHES, "patch-01.off")
    expected = subprocess.run([dump, path, packer], check=True, capture_output=True).stdout
    positions, triangles = read_off("patch-01.off")
    result = korvisunwrap.unwrap(positions, triangles, packer=packer)
    assert result["uvs"].tobytes() == expected


def spoiled(name):
    positions, triangles = grid(3, 3)
    faces = None
    kwargs = {}
    if name == "nan":
        positions[4, 1] = np.nan
    elif name == "index":
        triangles[2, 1] = len(positions)
    elif name == "negative_index":
        triangles[0, 0] = -1
    elif name == "huge_index":
        triangles = triangles.astype(np.int64)
        triangles[0, 0] = 2**32
    elif name == "empty":
        triangles = np.zeros((0, 3), dtype=np.int32)
    elif name == "shape":
        positions = positions.reshape(-1)
    elif name == "float_triangles":
        triangles = triangles.astype(np.float64)
    elif name == "faces_count":
        faces = np.zeros(len(triangles) - 1, dtype=np.int32)
    elif name == "face_number":
        faces = np.full(len(triangles), len(triangles), dtype=np.int32)
    elif name == "packer":
        kwargs["packer"] = "tight"
    elif name == "padding":
        kwargs["padding"] = 1000.0
    elif name == "spacing":
        kwargs["spacing"] = -0.5
    return positions, triangles, faces, kwargs


@pytest.mark.parametrize(
    "name, message",
    [
        ("nan", "vertex 4 is not a finite number"),
        ("index", "triangle 2 names vertex 16"),
        ("negative_index", "vertex -1"),
        ("huge_index", "outside the range of int"),
        ("empty", "no triangles"),
        ("shape", "shape (n, 3)"),
        ("float_triangles", "integers"),
        ("faces_count", "one number per triangle"),
        ("face_number", "face number 18"),
        ("packer", "'tight'"),
        ("padding", "padding"),
        ("spacing", "spacing"),
    ],
)
def test_bad_input_raises_value_error_with_the_message(name, message):
    positions, triangles, faces, kwargs = spoiled(name)
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        korvisunwrap.unwrap(positions, triangles, faces, **kwargs)


def test_unknown_option_is_a_type_error():
    positions, triangles = grid(1, 1)
    with pytest.raises(TypeError):
        korvisunwrap.unwrap(positions, triangles, paddding=2)


def test_gil_released_while_unwrapping():
    positions, triangles = read_off("three_peaks.off")
    done = threading.Event()

    def work():
        try:
            korvisunwrap.unwrap(positions, triangles, threads=1)
        finally:
            done.set()

    worker = threading.Thread(target=work)
    ticks = 0
    worker.start()
    while not done.is_set():
        ticks += 1
    worker.join()
    # Held for the whole unwrap, the GIL would let this thread run only for
    # the switch intervals before and after it.
    assert ticks > 10000
