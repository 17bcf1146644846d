// A source file for the libraries whose contents come from elsewhere.
