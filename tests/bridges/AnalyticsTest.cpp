// Analytics tests.
