function [class, membership, maskcand] = cluster_search_data(rows)
% CLUSTER_SEARCH_DATA  Data of the split-search tests on parallel engines.
% [CLASS, MEMBERSHIP, MASKCAND] = cluster_search_data(ROWS): six variables of
% 4 or 5 classes with memberships 0.5 to 1, and a candidate mask of depth 3
% (17 candidate inputs, the output last). At 4 x 10^5 rows and MAXCOMP 6 a
% search takes a few seconds on one thread.
  r = (1:rows)';
  class = mod(floor(r * [1 3 7 11 13 17] / 5) + floor(r / 7) * [1 2 1 2 1 2], 4) + [0 1 0 1 0 1] .* mod(r, 2);
  membership = 0.5 + mod(r * [1 3 7 11 13 17], 6) / 10;
  maskcand = [-1 -2 -3 -4 -5 -6; -7 -8 -9 -10 -11 -12; -13 -14 -15 -16 -17 1];
endfunction
