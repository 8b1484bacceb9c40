namespace dropfiles {}
