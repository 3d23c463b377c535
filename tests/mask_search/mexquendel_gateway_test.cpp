// PLACEHOLDER: tests to come.
