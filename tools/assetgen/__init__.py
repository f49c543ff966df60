"""Helpers shared by the scripts that write asset files (levels, templates) from Python."""
