// PLACEHOLDER: to be replaced.
