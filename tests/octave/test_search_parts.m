% A search split into parts in Octave: random searches planned into 1 to 9
% parts, each part evaluated on its own (on 1 thread or on the default
% threads), its result saved to a file and loaded as another process would
% send it, the results merged in a random order; the five outputs equal
% those of one mexquendel call bit for bit, and REPORT.DAT, which already
% holds text, gains the same bytes. With the report on, off and only created,
% with missing data and with levels where no mask has a quality above 0.

%!function bits = output_bits(outputs)
%!  bits = cellfun(@(v) [size(v), double(typecast(v(:), "uint64"))'], outputs, "UniformOutput", false);
%!endfunction

%!function text = report_after()
%!  text = "";
%!  if (exist("REPORT.DAT", "file"))
%!    text = fileread("REPORT.DAT");
%!    delete("REPORT.DAT");
%!  endif
%!endfunction

%!function start_report(earlier)
%!  if (exist("REPORT.DAT", "file"))
%!    delete("REPORT.DAT");
%!  endif
%!  if (! isempty(earlier))
%!    fid = fopen("REPORT.DAT", "w");
%!    fputs(fid, earlier);
%!    fclose(fid);
%!  endif
%!endfunction

%!function [class, membership, mask, maxcomp] = random_search(dead)
%!  variables = randi([2 4]);
%!  depth = randi([1 3]);
%!  rows = depth + randi([0 60]);
%!  class = randi([0 3], rows, variables) + 0.5 * randi([0 1], rows, variables);
%!  class(rand(rows, variables) < 0.1) = 9;
%!  membership = 0.5 + rand(rows, variables) / 2;
%!  do
%!    mask = zeros(depth, variables);
%!    roll = rand(depth, variables);
%!    mask(roll < 0.6) = -1;
%!    mask(roll >= 0.6 & roll < 0.85) = 1;
%!    if (dead)
%!      % The last-row entry of a variable that is always missing is an
%!      % output: no mask has a quality above 0.
%!      class(:, variables) = 9;
%!      mask(depth, variables) = 1;
%!    endif
%!  until (nnz(mask < 0) >= 1 && nnz(mask < 0) <= 7 && nnz(mask > 0) >= 1)
%!  maxcomp = 0;
%!  if (rand() < 0.4)
%!    maxcomp = nnz(mask > 0) + randi([1 3]);
%!  endif
%!endfunction

%!test
%! saved = __saved_globals__();
%! origin = pwd();
%! work = tempname();
%! mkdir(work);
%! cd(work);
%! unwind_protect
%!   rand("seed", 18);

%!   clear -global
%!   global qualms repo meth_search miss_data search_threads
%!   meth_search = 1;
%!   miss_data = 9;
%!   earlier = "a line of an earlier search";
%!   for trial = 1:24
%!     qualms = mod(trial, 2);
%!     repo = [1 0 2](mod(trial, 3) + 1);
%!     [class, membership, mask, maxcomp] = random_search(mod(trial, 6) == 0);
%!     search_threads = [];
%!     start_report(earlier);
%!     whole = cell(1, 5);
%!     [whole{:}] = mexquendel(class, membership, mask, maxcomp);
%!     whole_report = report_after();
%!     for n = [1 2 3 5 9]
%!       parts = qualitative_search_plan(class, membership, mask, maxcomp, n);
%!       results = cell(size(parts));
%!       for k = 1:numel(parts)
%!         search_threads = mod(k, 2);   % one thread, or the default
%!         result = qualitative_search_part(class, membership, mask, maxcomp, parts{k});
%!         file = fullfile(work, sprintf("result%d.bin", k));
%!         if (mod(k, 2))
%!           save("-binary", file, "result");
%!         else
%!           save("-v7", file, "result");
%!         endif
%!         loaded = load(file);
%!         results{k} = loaded.result;
%!       endfor
%!       start_report(earlier);
%!       split = cell(1, 5);
%!       [split{:}] = qualitative_search_merge(parts, results(randperm(numel(results))));
%!       assert(isequal(output_bits(split), output_bits(whole)), "outputs of trial %d, %d parts", trial, n);
%!       assert(strcmp(report_after(), whole_report), "REPORT.DAT of trial %d, %d parts", trial, n);
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   cd(origin);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(work, "s");
%!   __saved_globals__(saved);
%! end_unwind_protect

%!test
%! % A struct array of results merges as a cell array does; a result of
%! % another plan of the same search is refused.
%! saved = __saved_globals__();
%! clear -global
%! global qualms repo meth_search miss_data
%! qualms = 0; repo = 0; meth_search = 1; miss_data = -1;
%! class = mod((1:40)' * [1 2 5], 4);
%! mask = [-1 -1 -1; -1 -1 1];
%! parts = qualitative_search_plan(class, ones(size(class)), mask, 0, 4);
%! results = cellfun(@(p) qualitative_search_part(class, ones(size(class)), mask, 0, p), parts);
%! whole = cell(1, 5);
%! [whole{:}] = mexquendel(class, ones(size(class)), mask, 0);
%! split = cell(1, 5);
%! [split{:}] = qualitative_search_merge(parts, results(end:-1:1));
%! assert(split, whole);
%! three = qualitative_search_plan(class, ones(size(class)), mask, 0, 3);
%! other = qualitative_search_part(class, ones(size(class)), mask, 0, three{2});
%! try
%!   qualitative_search_merge(parts, [num2cell(results(1:3)), {other}]);
%!   error("not refused");
%! catch err
%!   assert(err.identifier, "qualitative_search_merge:otherSearch");
%!   assert(err.message, "Result 4 (part 2) belongs to another search or another plan");
%! end_try_catch
%! __saved_globals__(saved);
