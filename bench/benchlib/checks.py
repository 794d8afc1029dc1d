"""What a finished transfer must have produced."""
import os

from . import datafiles


def copy_of(source):
    """A check: the output has the source's size, and on the first run its bytes."""
    state = {"compared": False}
    size = os.path.getsize(source)

    def check(output):
        if not os.path.isfile(output):
            return "no output file"
        if os.path.getsize(output) != size:
            return "wrote %d of %d bytes" % (os.path.getsize(output), size)
        if not state["compared"]:
            state["compared"] = True
            if not datafiles.same_content(source, output):
                return "the copy differs from the original"
        return None
    return check
