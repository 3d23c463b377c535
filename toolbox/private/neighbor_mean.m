function value = neighbor_mean(values, near, weight, neighbors)
% NEIGHBOR_MEAN  The weighted mean of the measured values VALUES (one row
% per training row, one column per output) of the first NEIGHBORS
% neighbors NEAR (0: none) with weights WEIGHT of neighbors_forecast;
% neighbors whose value is missing (NaN) are left out, and a row without
% any gets NaN.
count = min(neighbors, size(near, 2));
near = near(:, 1:count);
weight = weight(:, 1:count);
value = NaN(size(near, 1), size(values, 2));
have = near > 0;
for o = 1:size(values, 2)
  v = zeros(size(near));
  v(have) = values(near(have), o);
  w = weight;
  w(~have | isnan(v)) = 0;
  v(w == 0) = 0;
  total = sum(w, 2);
  value(:, o) = sum(w .* v, 2) ./ total;
  value(total == 0, o) = NaN;
end
end
