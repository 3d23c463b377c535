function [C, M] = deadzone_classes(rows, seed)
% DEADZONE_CLASSES  The dead-zone system of the examples, recoded into classes.
% [C, M] = deadzone_classes(ROWS, SEED) simulates ROWS steps of
% deadzone_system (output, input) with SEED and recodes each column into
% 4 classes between its landmarks: the classes C and memberships M that the
% significance benchmarks search.
  [y, u] = deadzone_system(rows, seed);
  X = [y u];
  C = zeros(size(X));
  M = C;
  for j = 1:2
    [from, to] = qualitative_landmarks(X(:, j), 4);
    [C(:, j), M(:, j)] = qualitative_recode(X(:, j), from, to, 0, -1);
  end
end
