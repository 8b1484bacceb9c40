namespace scoreboard {}
