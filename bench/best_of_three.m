function t = best_of_three(f)
% BEST_OF_THREE  The shortest time of three runs of F(), in seconds: what
% the forecast benchmark scripts report.
t = Inf;
for k = 1:3
  start = tic();
  f();
  t = min(t, toc(start));
end
end
