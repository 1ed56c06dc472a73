"""The real photos the model tools and tests use, all from Debian packages with clear licences.

tests/models/fetch_photos.sh gathers them into one folder (name -> file). Each entry says whether the
photo shows a person, where it comes from and, for the photos of people, what the person is doing.
"""

# name: (package, path inside the package's installed tree)
SOURCES = {
    "opencv-doc": "/usr/share/doc/opencv-doc/examples/data",
    "python-matplotlib-data": "/usr/share/matplotlib/mpl-data/sample_data",
    "python3-skimage": "/usr/lib/python3/dist-packages/skimage/data",
}

# Licences: opencv-doc sample data is covered by OpenCV's Apache-2.0/BSD-3-Clause terms; scikit-image
# marks astronaut.png and rocket.jpg public domain and camera.png, chelsea.png, coffee.png, brick.png,
# grass.png, gravel.png CC0; grace_hopper.jpg is a U.S. Navy photograph in the public domain.
PEOPLE = {
    "basketball1.png": ("opencv-doc", "two men indoors, greyscale: one standing full-body, facing the camera, "
                                      "catching a ball with both hands raised in front of his chest; a second "
                                      "man cut off at the right edge, turned sideways"),
    "basketball2.png": ("opencv-doc", "the same scene a moment later, the ball just released from both hands"),
    "messi5.jpg": ("opencv-doc", "a footballer running on a pitch, full body, side-on, arms swinging"),
    "astronaut.png": ("python3-skimage", "astronaut Eileen Collins, upper body to the waist, facing the "
                                         "camera, arms lowered, one hand on a helmet at the bottom edge"),
    "camera.png": ("python3-skimage", "a man outdoors, seen to mid-thigh, side-on and bent forward, "
                                      "both hands at a camera on a tripod right in front of his face"),
    "grace_hopper.jpg": ("python-matplotlib-data", "Grace Hopper, head-and-shoulders portrait in uniform, "
                                                   "facing the camera, hands not visible"),
}

NO_PEOPLE = {
    "building.jpg": "opencv-doc", "home.jpg": "opencv-doc", "leuvenA.jpg": "opencv-doc",
    "board.jpg": "opencv-doc", "aero1.jpg": "opencv-doc", "aero3.jpg": "opencv-doc",
    "fruits.jpg": "opencv-doc", "baboon.jpg": "opencv-doc", "orange.jpg": "opencv-doc",
    "stuff.jpg": "opencv-doc", "apple.jpg": "opencv-doc", "butterfly.jpg": "opencv-doc",
    "HappyFish.jpg": "opencv-doc", "starry_night.jpg": "opencv-doc", "graf1.png": "opencv-doc",
    "box_in_scene.png": "opencv-doc", "chicky_512.png": "opencv-doc", "smarties.png": "opencv-doc",
    "squirrel_cls.jpg": "opencv-doc", "sudoku.png": "opencv-doc", "left01.jpg": "opencv-doc",
    "pic1.png": "opencv-doc", "aloeL.jpg": "opencv-doc", "blox.jpg": "opencv-doc",
    "notes.png": "opencv-doc", "Blender_Suzanne1.jpg": "opencv-doc",
    "chelsea.png": "python3-skimage", "coffee.png": "python3-skimage", "rocket.jpg": "python3-skimage",
    "brick.png": "python3-skimage", "grass.png": "python3-skimage", "gravel.png": "python3-skimage",
    "coins.png": "python3-skimage", "moon.png": "python3-skimage", "motorcycle_left.png": "python3-skimage",
    "horse.png": "python3-skimage", "page.png": "python3-skimage", "text.png": "python3-skimage",
}


def all_photos():
    """(name, package, shows_person) for every photo."""
    out = [(name, pkg, True) for name, (pkg, _) in PEOPLE.items()]
    out += [(name, pkg, False) for name, pkg in NO_PEOPLE.items()]
    return out


if __name__ == "__main__":
    # Used by fetch_photos.sh: "package<TAB>source folder<TAB>file name" per line.
    for name, pkg, _ in all_photos():
        print(f"{pkg}\t{SOURCES[pkg]}\t{name}")
