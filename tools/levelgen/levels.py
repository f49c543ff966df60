"""The shipped levels, in play order (easiest first). See levelgen.py for the record's fields."""

SPIKES_FLOOR = [(-2.1, -4.6), (0.0, -4.6), (2.1, -4.6)]

LEVELS = [
    dict(name=1, sky=("#5db2f7", "#e2f5ff"), figures=[(0.0, 4.8)], spikes=SPIKES_FLOOR,
         anchors=[(-2.5, -1.1), (2.5, -1.1), (0.4, -3.2)], budget=1),
]
