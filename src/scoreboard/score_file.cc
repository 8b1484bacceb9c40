// score-file format: written with the score-exchange utility
