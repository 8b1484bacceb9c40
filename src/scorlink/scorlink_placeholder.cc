namespace scorlink {}
