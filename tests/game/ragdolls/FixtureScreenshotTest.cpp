// (The fixture level's screenshot test follows.)
