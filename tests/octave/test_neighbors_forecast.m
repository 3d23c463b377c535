% The MEX file qualitative_neighbors against the plain m-code rule
% (neighbors_reference.m), exactly, on random cases: few classes, so that
% groups form and distances tie; NaN memberships and classes; forecast rows
% whose classes no training row has; every number of threads.

%!function [c, m, s, nc, nm, ns] = random_case(rows, inputs, outputs, forecasts, classes, kind)
%!  % Memberships on a grid of eighths, so that many distances are equal.
%!  c = randi(classes, rows, inputs + outputs);
%!  m = 0.5 + randi([0 4], rows, inputs + outputs) / 8;
%!  s = randi(3, rows, inputs + outputs) - 2;
%!  nc = randi(classes + 1, forecasts, inputs);   % class classes+1: in no training row
%!  nm = 0.5 + randi([0 4], forecasts, inputs) / 8;
%!  ns = randi(3, forecasts, inputs) - 2;
%!  switch (kind)
%!    case "nan"
%!      m(rand(size(m)) < 0.05) = NaN;
%!      c(rand(size(c)) < 0.05) = NaN;
%!      nm(rand(size(nm)) < 0.05) = NaN;
%!      nc(rand(size(nc)) < 0.03) = NaN;
%!    case "nan outputs"
%!      c(rand(rows, 1) < 0.3, inputs + 1:end) = NaN;
%!    case "smooth"
%!      m = 0.5 + rand(rows, inputs + outputs) / 2;
%!      nm = 0.5 + rand(forecasts, inputs) / 2;
%!  endswitch
%!endfunction

%!function saved = save_globals(names)
%!  % The globals NAMES as they are: declared or not, and their values.
%!  saved = struct("names", {names}, "declared", {ismember(names, who("global"))}, "values", {cell(size(names))});
%!  for g = find(saved.declared)
%!    saved.values{g} = global_value(names{g});
%!  endfor
%!endfunction

%!function value = global_value(name)
%!  eval(sprintf("global %s; value = %s;", name, name));
%!endfunction

%!function restore_globals(saved)
%!  for g = 1:numel(saved.names)
%!    if (saved.declared(g))
%!      eval(sprintf("global %s; %s = saved.values{g};", saved.names{g}, saved.names{g}));
%!    else
%!      clear("-global", saved.names{g});
%!    endif
%!  endfor
%!endfunction

%!test
%! % A table of cases: rows, inputs, outputs, forecasts, classes, neighbors, kind.
%! saved = save_globals({"search_threads"});
%! global search_threads
%! cases = {  1, 1, 1,  20, 2,  5, "plain"
%!           40, 1, 1, 100, 3,  1, "plain"
%!          300, 2, 1, 400, 3,  5, "plain"
%!          300, 3, 2, 300, 2, 12, "plain"
%!          200, 2, 1, 300, 3,  5, "nan"
%!          200, 2, 2, 300, 2,  7, "nan outputs"
%!          500, 4, 1, 200, 3,  5, "smooth"
%!           60, 2, 1, 200, 2, 80, "nan"
%!          900, 1, 1, 700, 1,  3, "plain"
%!          300, 2, 1,  12, 3,  5, "nan"
%!          300, 2, 2,   1, 2,  4, "nan outputs"};
%! rand("seed", 24); randn("seed", 24);
%! unwind_protect
%!   for k = 1:rows(cases)
%!     [r, i, o, f, n, K, kind] = cases{k, :};
%!     [c, m, s, nc, nm, ns] = random_case(r, i, o, f, n, kind);
%!     [ec, em, es] = neighbors_reference(c, m, s, i, nc, nm, ns, K);
%!     for threads = [1 2 5 0]
%!       search_threads = threads;
%!       [fc, fm, fs] = qualitative_neighbors(c, m, s, i, nc, nm, ns, K);
%!       assert(isequaln(fc, ec) && isequaln(fm, em) && isequaln(fs, es), ...
%!              "case %d (%s), %d threads: the forecast differs from the m-code rule", k, kind, threads);
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   restore_globals(saved);
%! end_unwind_protect

%!test
%! % The neighbors and weights: those the rule reads, nearest first. Every
%! % forecast from the neighbors the MEX file gives, in the rule's own
%! % terms: the rows of the group of the same classes, or all.
%! rand("seed", 7);
%! [c, m, s, nc, nm, ns] = random_case(200, 2, 1, 150, 3, "plain");
%! K = 4;
%! [~, ~, ~, near, w] = qualitative_neighbors(c, m, s, 2, nc, nm, ns, K);
%! position = c(:, 1:2) + s(:, 1:2) .* (1 - m(:, 1:2));
%! for row = 1:150
%!   candidates = find(all(c(:, 1:2) == nc(row, :), 2));
%!   if (isempty(candidates))
%!     candidates = (1:200)';
%!   endif
%!   d = sqrt(sum((position(candidates, :) - (nc(row, :) + ns(row, :) .* (1 - nm(row, :)))) .^ 2, 2));
%!   [d, order] = sort(d);
%!   count = min(K, numel(candidates));
%!   assert(near(row, 1:count), candidates(order(1:count))');
%!   assert(w(row, 1:count), 1 ./ (d(1:count)' + 0.01));
%!   assert(near(row, count + 1:end), zeros(1, K - count));
%! endfor

%!test
%! % qualitative_predict's forecasts are those of the rule from the model's
%! % training rows.
%! warning("off", "all", "local");
%! u = sin((1:400)' * 0.7) + sin((1:400)' * 0.13);
%! y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%! X = [y u];
%! model = qualitative_fit(X(1:300, :), "select", "quality", "depth", 3, "max_complexity", 4);
%! Y = qualitative_predict(model, X);
%! saved = save_globals({"miss_data", "memb_shape"});
%! global miss_data memb_shape
%! miss_data = -1; memb_shape = 0;
%! unwind_protect
%!   layout = model.layout;
%!   t = (layout.depth:400)';
%!   inputs = numel(layout.in_row);
%!   [nc, nm, ns] = deal(zeros(numel(t), inputs));
%!   for e = 1:inputs
%!     [nc(:, e), nm(:, e), ns(:, e)] = qualitative_recode(X(t - layout.depth + layout.in_row(e), layout.in_col(e)), ...
%!                                                         model.from{layout.in_col(e)}, model.to{layout.in_col(e)}, 0, -1);
%!   endfor
%!   [fc, fm, fs] = neighbors_reference(model.C, model.M, model.S, inputs, nc, nm, ns, model.neighbors);
%!   assert(Y(t), regenerate(fc, fm, fs, model.from{1}, model.to{1}));
%! unwind_protect_cleanup
%!   restore_globals(saved);
%! end_unwind_protect
