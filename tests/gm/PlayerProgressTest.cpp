// Progress reporting tests.
