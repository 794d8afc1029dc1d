"""The files transferred: random bytes, made once and kept while their size is right."""
import os

CHUNK = 8 * 1024 * 1024


def ensure_random_file(path, size):
    """Makes `path` hold `size` random bytes unless it already has that size."""
    if os.path.isfile(path) and os.path.getsize(path) == size:
        return False
    tmp = path + ".part"
    with open(tmp, "wb") as out:
        left = size
        while left > 0:
            piece = os.urandom(min(CHUNK, left))
            out.write(piece)
            left -= len(piece)
    os.chmod(tmp, 0o644)
    os.replace(tmp, path)
    return True


def remove_if_present(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def same_content(a, b):
    with open(a, "rb") as left, open(b, "rb") as right:
        while True:
            x, y = left.read(CHUNK), right.read(CHUNK)
            if x != y:
                return False
            if not x:
                return True
